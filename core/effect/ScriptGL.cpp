// The GL module of effect scripts: the OpenGL entry points that effects draw with, and their
// constants. A function whose entry point is missing returns nil without reading its arguments.
// Sizes, counts and offsets are checked against the data they describe before OpenGL sees them.
#include "core/graphics/gl/GL.h"

#include <mruby.h>
#include <mruby/class.h>
#include <mruby/string.h>

#include <climits>
#include <cstdint>

#include "core/effect/ScriptModules.h"

namespace yoreva::core {
namespace {

// The bytes of a String or of a CV::Mat's pixels; false for anything else.
bool data_bytes(mrb_state* mrb, mrb_value data, const void*& bytes, std::int64_t& length) {
  // The pointer leads into the script object's own memory, so it holds only while that object
  // lives and is not changed.
  if (mrb_string_p(data)) {
    bytes = RSTRING_PTR(data);
    length = RSTRING_LEN(data);
    return true;
  }
  if (const cv::Mat* m = script_matrix(mrb, data)) {
    bytes = m->data;
    // Counts from the first pixel to the end of the data, padding between rows included. An empty
    // matrix has a null pointer and length 0, so only a size of 0 passes check_span.
    length = m->data ? static_cast<std::int64_t>(m->dataend - m->data) : 0;
    return true;
  }
  return false;
}

// A size below the length is fine and uses just the beginning of the data. For example, six packed
// floats are 24 bytes: sizes 0 to 24 pass, 25 raises.
void check_span(mrb_state* mrb, const char* function, mrb_int size, std::int64_t length) {
  if (size < 0 || size > length) {
    mrb_raisef(mrb, E_ARGUMENT_ERROR, "%s: size %i does not fit the %i bytes of the data", function, size,
               static_cast<mrb_int>(length));
  }
}

// The function and argument names go into the message, so the script's author sees which call was
// wrong. A bare cast would wrap a large value into another, possibly valid, location or stride.
GLint to_glint(mrb_state* mrb, const char* function, const char* what, mrb_int value) {
  if (value < INT_MIN || value > INT_MAX) {
    mrb_raisef(mrb, E_ARGUMENT_ERROR, "%s: %s %i is out of range", function, what, value);
  }
  return static_cast<GLint>(value);
}

// The binding is OpenGL context state that later calls rely on: BufferData and BufferSubData write
// to the buffer bound here, and VertexAttribPointer records the one bound to GL_ARRAY_BUFFER.
mrb_value gl_bind_buffer(mrb_state* mrb, mrb_value) {
  if (!glBindBuffer) return mrb_nil_value();
  mrb_int target = 0;
  mrb_int buffer = 0;
  mrb_get_args(mrb, "ii", &target, &buffer);
  glBindBuffer(static_cast<GLenum>(target), static_cast<GLuint>(buffer));
  return mrb_nil_value();
}

// A function of one name or index.
mrb_value call_with_name(mrb_state* mrb, PFNGLUSEPROGRAMPROC function) {
  // The type of glUseProgram, one GLuint and no result, also fits the vertex array and attribute
  // functions, so all of them can share this helper.
  if (!function) return mrb_nil_value();
  mrb_int name = 0;
  mrb_get_args(mrb, "i", &name);
  function(static_cast<GLuint>(name));
  return mrb_nil_value();
}

// The vertex array holds the enabled attributes and their buffers, so the one bound here decides
// what check_vertices inspects and what DrawArrays reads.
mrb_value gl_bind_vertex_array(mrb_state* mrb, mrb_value) { return call_with_name(mrb, glBindVertexArray); }

// Gives the bound buffer new storage of `size` bytes, which is the size check_vertices later
// compares against. OpenGL copies the bytes during the call, so the script may change or drop its
// data afterwards.
mrb_value gl_buffer_data(mrb_state* mrb, mrb_value) {
  if (!glBufferData) return mrb_nil_value();
  mrb_int target = 0;
  mrb_int size = 0;
  mrb_value data;
  mrb_int usage = 0;
  mrb_get_args(mrb, "iioi", &target, &size, &data, &usage);
  const void* bytes = nullptr;
  std::int64_t length = 0;
  // Data that is neither a String nor a CV::Mat, nil included, leaves the buffer as it was.
  if (!data_bytes(mrb, data, bytes, length)) return mrb_nil_value();
  check_span(mrb, "BufferData", size, length);
  glBufferData(static_cast<GLenum>(target), static_cast<GLsizeiptr>(size), bytes, static_cast<GLenum>(usage));
  return mrb_nil_value();
}

// Replaces part of the bound buffer without changing its size. Only the data's length is checked
// here; whether offset + size stays within the buffer is for OpenGL to decide, which reports an
// error and writes nothing if it does not.
mrb_value gl_buffer_sub_data(mrb_state* mrb, mrb_value) {
  if (!glBufferSubData) return mrb_nil_value();
  mrb_int target = 0;
  mrb_int offset = 0;
  mrb_int size = 0;
  mrb_value data;
  mrb_get_args(mrb, "iiio", &target, &offset, &size, &data);
  const void* bytes = nullptr;
  std::int64_t length = 0;
  if (!data_bytes(mrb, data, bytes, length)) return mrb_nil_value();
  // Checked on its own, since check_span looks only at the size.
  if (offset < 0) mrb_raisef(mrb, E_ARGUMENT_ERROR, "BufferSubData: offset %i is negative", offset);
  check_span(mrb, "BufferSubData", size, length);
  glBufferSubData(static_cast<GLenum>(target), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), bytes);
  return mrb_nil_value();
}

// A disabled attribute is skipped by check_vertices and read by no draw.
mrb_value gl_disable_vertex_attrib_array(mrb_state* mrb, mrb_value) { return call_with_name(mrb, glDisableVertexAttribArray); }

mrb_value gl_enable_vertex_attrib_array(mrb_state* mrb, mrb_value) { return call_with_name(mrb, glEnableVertexAttribArray); }

// Bytes of one attribute value of `components` components of `type`.
std::int64_t attribute_bytes(GLint components, GLint type) {
  // GL_BGRA may stand in place of a component count and means four components in another order;
  // used as a number it would give a far too large size.
  if (components == GL_BGRA) components = 4;
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
      return components;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT:
      return 2 * components;
    case GL_DOUBLE:
      return 8 * components;
    // The packed types hold all their components in one 32-bit word, so the count does not matter.
    case GL_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
      return 4;
    // Floats and integers take four bytes per component: three floats are 12 bytes, where three
    // shorts above are 6.
    default:
      return 4 * components;
  }
}

// Asks for the size by name where OpenGL offers that. Otherwise the buffer is bound for a moment
// to the copy-read target, which leaves the script's GL_ARRAY_BUFFER binding alone, and the
// previous copy-read binding is put back.
GLint64 buffer_size(GLuint buffer) {
  // Stays 0 if a query fails, so a draw that needs any bytes is then refused.
  GLint64 size = 0;
  if (glGetNamedBufferParameteri64v) {
    glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
    return size;
  }
  GLint previous = 0;
  glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &previous);
  glBindBuffer(GL_COPY_READ_BUFFER, buffer);
  glGetBufferParameteri64v(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
  glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(previous));
  return size;
}

// Raises ArgumentError when drawing vertices first .. first + count - 1 would read an enabled
// attribute beyond the end of its buffer. Attributes without a buffer draw nothing in a core
// profile (OpenGL refuses the draw), so they are left to OpenGL.
void check_vertices(mrb_state* mrb, mrb_int first, mrb_int count) {
  // Also keeps both values within the 32-bit types that glDrawArrays takes.
  if (first < 0 || count < 0 || first > INT_MAX || count > INT_MAX) {
    mrb_raisef(mrb, E_ARGUMENT_ERROR, "DrawArrays: first %i and count %i are out of range", first, count);
  }
  // Drawing no vertices reads no buffer, and the queries below need these three entry points.
  if (count == 0 || !glGetVertexAttribiv || !glGetVertexAttribPointerv || !glGetBufferParameteri64v) return;
  GLint attributes = 0;
  glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attributes);
  // Goes through every attribute slot of the bound vertex array, since the slots in use need not
  // be consecutive.
  for (GLint i = 0; i < attributes; ++i) {
    const auto index = static_cast<GLuint>(i);
    GLint enabled = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    if (!enabled) continue;
    GLint buffer = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
    if (buffer == 0) continue;
    GLint components = 0;
    GLint type = 0;
    GLint stride = 0;
    GLint divisor = 0;
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // For an attribute with a buffer, OpenGL's pointer is really a byte offset into that buffer.
    const auto offset = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer));
    const std::int64_t value = attribute_bytes(components, type);
    // A stride of 0 means tightly packed values, so the step is then the size of one value.
    const std::int64_t step = stride != 0 ? stride : value;
    // One instance is drawn: an attribute that advances per instance reads its first value.
    const std::int64_t last = divisor != 0 ? 0 : first + count - 1;
    // The end is the last vertex's start plus one value, not plus a whole step. Example: four
    // vertices of two floats with stride 16 and offset 8 need 8 + 3 * 16 + 8 = 64 bytes.
    const std::int64_t end = offset + last * step + value;
    const GLint64 size = buffer_size(static_cast<GLuint>(buffer));
    // An end equal to the size still fits, because it is the first byte not read.
    if (end > size) {
      mrb_raisef(mrb, E_ARGUMENT_ERROR,
                 "DrawArrays: vertices %i to %i of attribute %i need %i bytes, its buffer holds %i", first,
                 first + count - 1, static_cast<mrb_int>(i), static_cast<mrb_int>(end), static_cast<mrb_int>(size));
    }
  }
}

// Draws with the program, vertex array and uniforms set at this moment, so the script has to set
// them first. The check must come before the draw: it turns an overlong range into a script
// exception instead of a read past the buffer.
mrb_value gl_draw_arrays(mrb_state* mrb, mrb_value) {
  mrb_int mode = 0;
  mrb_int first = 0;
  mrb_int count = 0;
  mrb_get_args(mrb, "iii", &mode, &first, &count);
  check_vertices(mrb, first, count);
  glDrawArrays(static_cast<GLenum>(mode), static_cast<GLint>(first), static_cast<GLsizei>(count));
  return mrb_nil_value();
}

// A location of a program's attribute or uniform, by name.
mrb_value location_of(mrb_state* mrb, PFNGLGETUNIFORMLOCATIONPROC function) {
  // Both lookup functions take a program and a name and return a GLint, so one pointer type serves
  // for both.
  if (!function) return mrb_nil_value();
  mrb_int program = 0;
  const char* name = nullptr;
  mrb_get_args(mrb, "iz", &program, &name);
  // OpenGL returns -1 for a name that is not active in the program, for example a uniform that the
  // GLSL compiler dropped.
  return mrb_int_value(mrb, function(static_cast<GLuint>(program), name));
}

// A result of -1 is no usable index: passed on to EnableVertexAttribArray it becomes 4294967295,
// which OpenGL rejects with an error.
mrb_value gl_get_attrib_location(mrb_state* mrb, mrb_value) { return location_of(mrb, glGetAttribLocation); }

// A result of -1 can be passed on to the Uniform functions, since OpenGL silently ignores that
// location.
mrb_value gl_get_uniform_location(mrb_state* mrb, mrb_value) { return location_of(mrb, glGetUniformLocation); }

mrb_value gl_point_size(mrb_state* mrb, mrb_value) {
  // Points take their size from the programs that draw them.
  mrb_float size = 0;
  // The value is dropped, but reading it still raises for a missing or non-numeric argument.
  mrb_get_args(mrb, "f", &size);
  return mrb_nil_value();
}

// Sets the uniform in the program currently in use, so UseProgram has to come first. Samplers are
// set this way too, with the number of their texture unit.
mrb_value gl_uniform1i(mrb_state* mrb, mrb_value) {
  if (!glUniform1i) return mrb_nil_value();
  mrb_int location = 0;
  mrb_int value = 0;
  mrb_get_args(mrb, "ii", &location, &value);
  glUniform1i(to_glint(mrb, "Uniform1i", "location", location), to_glint(mrb, "Uniform1i", "value", value));
  return mrb_nil_value();
}

// The script's floats are narrowed to the 32-bit floats that OpenGL takes.
mrb_value gl_uniform4f(mrb_state* mrb, mrb_value) {
  if (!glUniform4f) return mrb_nil_value();
  mrb_int location = 0;
  mrb_float v[4] = {0, 0, 0, 0};
  mrb_get_args(mrb, "iffff", &location, &v[0], &v[1], &v[2], &v[3]);
  glUniform4f(to_glint(mrb, "Uniform4f", "location", location), static_cast<GLfloat>(v[0]),
              static_cast<GLfloat>(v[1]), static_cast<GLfloat>(v[2]), static_cast<GLfloat>(v[3]));
  return mrb_nil_value();
}

// The uniform-matrix functions hand OpenGL the floats of one matrix object: a count of one (or
// none) is all that it holds.
template <void (*Upload)(GLint, GLsizei, GLboolean, const GLfloat*)>
mrb_value upload_matrix(mrb_state* mrb, const char* function, float* (*floats_of)(mrb_state*, mrb_value),
                        const char* kind) {
  // Upload is fixed at compile time, while floats_of picks the matrix class to accept. The floats
  // are handed over directly from the script object, and OpenGL copies them within the call.
  mrb_int location = 0;
  mrb_int count = 0;
  mrb_bool transpose = FALSE;
  mrb_value matrix;
  mrb_get_args(mrb, "iibo", &location, &count, &transpose, &matrix);
  const float* floats = floats_of(mrb, matrix);
  if (floats == nullptr) mrb_raisef(mrb, E_ARGUMENT_ERROR, "%S is not %s", matrix, kind);
  // A count of 2 with a GLM::Mat3 would have OpenGL read 18 floats where the object holds 9. A
  // count of 0 uploads nothing.
  if (count < 0 || count > 1) {
    mrb_raisef(mrb, E_ARGUMENT_ERROR, "%s: count %i does not fit one %s", function, count, kind);
  }
  Upload(to_glint(mrb, function, "location", location), static_cast<GLsizei>(count),
         transpose ? GL_TRUE : GL_FALSE, floats);
  return mrb_nil_value();
}

// The entry point is a variable filled at run time and cannot be a template argument, so this
// function with a fixed address stands in for it.
void uniform_matrix3(GLint location, GLsizei count, GLboolean transpose, const GLfloat* floats) {
  glUniformMatrix3fv(location, count, transpose, floats);
}
void uniform_matrix4(GLint location, GLsizei count, GLboolean transpose, const GLfloat* floats) {
  glUniformMatrix4fv(location, count, transpose, floats);
}

mrb_value gl_uniform_matrix3fv(mrb_state* mrb, mrb_value) {
  // Tested here because uniform_matrix3 calls through the pointer without looking at it.
  if (!glUniformMatrix3fv) return mrb_nil_value();
  return upload_matrix<uniform_matrix3>(mrb, "UniformMatrix3fv", script_mat3, "GLM::Mat3");
}

mrb_value gl_uniform_matrix4fv(mrb_state* mrb, mrb_value) {
  if (!glUniformMatrix4fv) return mrb_nil_value();
  return upload_matrix<uniform_matrix4>(mrb, "UniformMatrix4fv", script_mat4, "GLM::Mat4");
}

// The program stays in use for the following Uniform and DrawArrays calls, until another one is
// set.
mrb_value gl_use_program(mrb_state* mrb, mrb_value) { return call_with_name(mrb, glUseProgram); }

// Describes how an attribute reads the buffer bound to GL_ARRAY_BUFFER at the time of the call, so
// BindBuffer comes first. Binding another buffer later does not change the attribute.
mrb_value gl_vertex_attrib_pointer(mrb_state* mrb, mrb_value) {
  if (!glVertexAttribPointer) return mrb_nil_value();
  mrb_int index = 0;
  mrb_int size = 0;
  mrb_int type = 0;
  mrb_bool normalized = FALSE;
  mrb_int stride = 0;
  const char* pointer = nullptr;
  mrb_int length = 0;
  // The "s!" accepts nil and then leaves the pointer null. The format also delivers a length,
  // which nothing here needs.
  mrb_get_args(mrb, "iiibis!", &index, &size, &type, &normalized, &stride, &pointer, &length);
  // With a core profile the attribute always reads the bound buffer; the pointer is an offset
  // into it, and a script's String is no such thing.
  if (pointer != nullptr) {
    mrb_raise(mrb, E_ARGUMENT_ERROR, "VertexAttribPointer: the data comes from the bound buffer; pass nil");
  }
  // The final null is offset 0: the first value starts at the beginning of the buffer. A negative
  // stride passes to_glint and is left to OpenGL, which reports an error.
  glVertexAttribPointer(static_cast<GLuint>(index), to_glint(mrb, "VertexAttribPointer", "size", size),
                        static_cast<GLenum>(type), normalized ? GL_TRUE : GL_FALSE,
                        static_cast<GLsizei>(to_glint(mrb, "VertexAttribPointer", "stride", stride)), nullptr);
  return mrb_nil_value();
}

}  // namespace

// A new function needs a row in this table. Scripts call the functions without the "gl" prefix, as
// in GL.DrawArrays, while the constants keep theirs, as in GL::GL_FLOAT.
void define_gl_module(mrb_state* mrb) {
  struct RClass* gl = mrb_define_module(mrb, "GL");
  const struct {
    const char* name;
    mrb_func_t function;
    mrb_aspec arguments;
  } functions[] = {
      {"BindBuffer", gl_bind_buffer, MRB_ARGS_REQ(2)},
      {"BindVertexArray", gl_bind_vertex_array, MRB_ARGS_REQ(1)},
      {"BufferData", gl_buffer_data, MRB_ARGS_REQ(4)},
      {"BufferSubData", gl_buffer_sub_data, MRB_ARGS_REQ(4)},
      {"DisableVertexAttribArray", gl_disable_vertex_attrib_array, MRB_ARGS_REQ(1)},
      {"DrawArrays", gl_draw_arrays, MRB_ARGS_REQ(3)},
      {"EnableVertexAttribArray", gl_enable_vertex_attrib_array, MRB_ARGS_REQ(1)},
      {"GetAttribLocation", gl_get_attrib_location, MRB_ARGS_REQ(2)},
      {"GetUniformLocation", gl_get_uniform_location, MRB_ARGS_REQ(2)},
      {"PointSize", gl_point_size, MRB_ARGS_REQ(1)},
      {"Uniform1i", gl_uniform1i, MRB_ARGS_REQ(2)},
      {"Uniform4f", gl_uniform4f, MRB_ARGS_REQ(5)},
      {"UniformMatrix3fv", gl_uniform_matrix3fv, MRB_ARGS_REQ(4)},
      {"UniformMatrix4fv", gl_uniform_matrix4fv, MRB_ARGS_REQ(4)},
      {"UseProgram", gl_use_program, MRB_ARGS_REQ(1)},
      {"VertexAttribPointer", gl_vertex_attrib_pointer, MRB_ARGS_REQ(6)},
  };
  // The argument counts describe the methods to mruby; the functions read and check the actual
  // arguments with mrb_get_args.
  for (const auto& f : functions) mrb_define_module_function(mrb, gl, f.name, f.function, f.arguments);
  const struct {
    const char* name;
    mrb_int value;
  } constants[] = {
      {"GL_ARRAY_BUFFER", GL_ARRAY_BUFFER}, {"GL_DYNAMIC_DRAW", GL_DYNAMIC_DRAW},
      {"GL_STATIC_DRAW", GL_STATIC_DRAW},   {"GL_FLOAT", GL_FLOAT},
      {"GL_UNSIGNED_BYTE", GL_UNSIGNED_BYTE}, {"GL_POINTS", GL_POINTS},
      {"GL_LINE_STRIP", GL_LINE_STRIP},     {"GL_TRIANGLE_STRIP", GL_TRIANGLE_STRIP},
  };
  for (const auto& c : constants) mrb_define_const(mrb, gl, c.name, mrb_int_value(mrb, c.value));
}

}  // namespace yoreva::core
