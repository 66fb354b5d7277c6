#pragma once
// The stage's drawing calls on OpenGL: small GLSL 150 programs for textures, grey textures,
// lines and fills, the checkerboard background, the grab ring and the hand skeleton, and the 30
// built-in interface pictures.
// The stage owns one as a member, sets its size before every frame and calls initialize() and
// release_resources() on the engine thread with its context current; nothing else makes or
// deletes OpenGL objects here (the destructor makes no OpenGL call). Between a release and the
// next initialize() the drawing calls draw nothing visible.
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/GLProgram.h"
#include "core/graphics/gl/GLTexture.h"
#include "core/graphics/gl/IGraphicsContext.h"

#include <array>
#include <cstdint>

namespace yoreva::core {

class GLGraphicsContext : public IGraphicsContext {
 public:
  static constexpr unsigned kTextureCount = 30;

  GLGraphicsContext() = default;
  ~GLGraphicsContext() override = default;
  GLGraphicsContext(const GLGraphicsContext&) = delete;
  GLGraphicsContext& operator=(const GLGraphicsContext&) = delete;

  // Loads the built-in pictures ("res:ui/..."; a missing one stays an empty texture) and
  // builds the programs.
  void initialize();
  // Deletes every OpenGL object of the context and zeroes the names; a second call deletes
  // nothing.
  void release_resources();

  cv::Size size() const override;
  // Textures that are no GLTexture draw nothing. Both leave the texture bound on unit 0.
  void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                    float alpha) const override;
  void draw_gray_texture(ITexture* texture, const Matrix3& matrix, const Matrix3& texture_matrix,
                         float alpha) const override;
  void draw_edge(const Matrix3& matrix, const Color& color, float line_width, int edge) const override;
  void draw_rect(const Matrix3& matrix, const Color& color, float line_width) const override;
  void draw_rect_points(const Matrix3& matrix, const Color& color, float point_size,
                        float line_width) const override;
  void fill_rect(const Matrix3& matrix, const Color& color) const override;
  void draw_background(bool mirror) const override;
  // The two hand overlays read the engine's grab actions and tracked hands; they are defined
  // with those (core/engine/HandOverlays.cpp) and draw through draw_ring and draw_joints.
  void draw_grab(std::shared_ptr<GrabAction> grab) const override;
  void draw_hand(const Matrix3& matrix, const Hand& hand) const override;
  // The built-in picture of that id (ids 9 to 29 have pictures); null above 29.
  ITexture* texture(unsigned id) const override;

  // The background's checkerboard for a drawable of `size` pixels.
  void draw_window_quad(cv::Size size, bool mirror) const;

  // The grab ring around (x, y) on the 1920 x 1080 canvas, of `radius` pixels, turned by
  // `rotation` radians and closed by `grab` (0 open to 1 closed). False when the context has no
  // ring program (no OpenGL 3.2): nothing is drawn then.
  bool draw_ring(float x, float y, float radius, float rotation, float grab, float alpha) const;
  // Whether the ring can be drawn.
  bool has_ring() const { return grab_ring_.program.id != 0; }
  // The 22 joints of a hand as points and its five fingers as line strips, light blue at half
  // opacity; joints with a negative coordinate are left out.
  void draw_joints(const Matrix3& matrix, const std::array<cv::Point2f, 22>& joints) const;

  // The drawable's size in pixels, written by the stage before each frame.
  std::int32_t width = 0;
  std::int32_t height = 0;

 private:
  struct TextureProgram {
    GLProgram program;
    GLint mat = -1;
    GLint tex_mat = -1;
    GLint tex = -1;
    GLint alpha = -1;
    GLuint vertex_array = 0;
    GLuint buffer = 0;
    void initialize(bool colour);
  };
  struct ColorProgram {
    GLProgram program;
    GLint mat = -1;
    GLint color = -1;
    GLuint outline_array = 0;
    GLuint filled_array = 0;
    GLuint buffer = 0;
    void initialize();
  };
  struct BackgroundProgram {
    GLProgram program;
    GLint mat = -1;
    GLint win_size = -1;
    GLuint vertex_array = 0;
    GLuint buffer = 0;
    void initialize();
  };
  struct GrabRingProgram {
    GLProgram program;
    GLint x = -1;
    GLint y = -1;
    GLint r = -1;
    GLint rot = -1;
    GLint grab = -1;
    GLint alpha = -1;
    GLuint vertex_array = 0;
    GLuint buffer = 0;
    void initialize();
  };
  struct HandProgram {
    GLProgram program;
    GLint mat = -1;
    GLint color = -1;
    GLuint vertex_array = 0;
    GLuint buffer = 0;
    // The joints' indices of each draw: a core profile draws elements from a buffer only.
    GLuint index_buffer = 0;
    void initialize();
  };

  void draw_textured(const TextureProgram& block, ITexture* texture, const Matrix3& matrix,
                     const Matrix3& texture_matrix, float alpha) const;
  // Binds the colour program with its matrix and colour and the given vertex array.
  void use_colour(const Matrix3& matrix, const Color& color, GLuint vertex_array) const;

  TextureProgram colour_texture_;
  TextureProgram grey_texture_;
  ColorProgram colour_;
  BackgroundProgram background_;
  GrabRingProgram grab_ring_;
  HandProgram hand_;
  // Handed out as ITexture* by the const texture(); the context itself never changes them
  // outside initialize() and release_resources().
  mutable std::array<GLTexture, kTextureCount> textures_;
};

}  // namespace yoreva::core
