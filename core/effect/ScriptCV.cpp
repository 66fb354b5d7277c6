// The CV module of effect scripts: CV::Mat over OpenCV matrices, CV.resize, the type constants,
// and the prelude that adds CV::Size.
#include <mruby.h>
#include <mruby/class.h>
#include <mruby/data.h>
#include <mruby/variable.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>

#include <opencv2/imgproc.hpp>

#include "core/effect/ScriptModules.h"
#include "core/effect/ScriptState.h"

namespace yoreva::core {
namespace {

// OpenCV's messages are cut to this length in the script's exception.
constexpr std::size_t kMessageLength = 512;

// Runs when mruby frees a CV::Mat object. The pointer is null if the matrix could not be built,
// and deleting null does nothing.
void free_matrix(mrb_state*, void* pointer) {
  const NativeSection section;
  delete static_cast<cv::Mat*>(pointer);
}

// mruby tells data types apart by the address of this record, not by its text, so every check and
// every initialization has to use this one object.
const mrb_data_type kMatType = {"mrb_mruby_opencv_mat", free_matrix};

// The receiver's or an argument's matrix; raises ArgumentError for anything else.
cv::Mat& matrix_of(mrb_state* mrb, mrb_value value) {
  // The result is null for a value that is no data object, for data of another type, and for a
  // CV::Mat whose construction failed. mrb_raisef does not return, so the dereference only sees a
  // real matrix.
  cv::Mat* matrix = script_matrix(mrb, value);
  if (matrix == nullptr) mrb_raisef(mrb, E_ARGUMENT_ERROR, "%S is not CV::Mat", value);
  return *matrix;
}

// A script integer can be wider than int, and a plain cast would wrap: 4294967297 would turn into
// 1 and pass as a valid size. The value is therefore checked before it is narrowed.
int to_int(mrb_state* mrb, mrb_int value, const char* what) {
  if (value < INT_MIN || value > INT_MAX) mrb_raisef(mrb, E_ARGUMENT_ERROR, "%s %i is out of range", what, value);
  return static_cast<int>(value);
}

// Copies the text of an OpenCV (or allocation) error, for raising once the C++ exception is gone.
void keep_message(const std::exception& e, char (&message)[kMessageLength]) {
  // A longer text is cut to 511 characters, and the last byte stays the terminator.
  std::snprintf(message, sizeof message, "%s", e.what());
}

// Builds the matrix behind a new object. Only a call with all three arguments allocates pixels,
// and OpenCV leaves those uninitialized; with fewer arguments the given ones are range-checked and
// the matrix is empty.
mrb_value mat_initialize(mrb_state* mrb, mrb_value self) {
  mrb_int rows = 0;
  mrb_int cols = 0;
  mrb_int type = 0;
  // The arguments are read and checked before any C++ object with a destructor exists, because an
  // mruby raise can leave by a long jump that skips destructors.
  const mrb_int given = mrb_get_args(mrb, "|iii", &rows, &cols, &type);
  const int r = to_int(mrb, rows, "rows");
  const int c = to_int(mrb, cols, "cols");
  const int t = to_int(mrb, type, "type");
  // DATA_TYPE and DATA_PTR below read fields that only a data object has.
  if (!mrb_data_p(self)) mrb_raisef(mrb, E_TYPE_ERROR, "%S is not CV::Mat", self);
  cv::Mat* made = nullptr;
  char message[kMessageLength] = "";
  {
    const NativeSection section;
    // Called again on a matrix: its old matrix goes.
    if (DATA_TYPE(self) == &kMatType && DATA_PTR(self) != nullptr) {
      auto* old = static_cast<cv::Mat*>(DATA_PTR(self));
      // Cleared before the delete, so the object never refers to a freed matrix.
      DATA_PTR(self) = nullptr;
      delete old;
    }
    // The type is set with a null pointer first. If the constructor throws, the object remains a
    // CV::Mat without a matrix, which script_matrix reports as null and free_matrix accepts.
    mrb_data_init(self, nullptr, &kMatType);
    try {
      made = given == 3 ? new cv::Mat(r, c, t) : new cv::Mat();
    } catch (const std::exception& e) {
      keep_message(e, message);
    }
    DATA_PTR(self) = made;
  }
  // Null here means that an exception was caught. Raising waits until the exception and the
  // section above are gone, which is why the text was copied.
  if (made == nullptr) mrb_raise(mrb, E_RUNTIME_ERROR, message);
  return self;
}

// An element of a one-channel 8-bit or float matrix: where it lies, or null when the matrix is
// of another type or the arguments do not address one. Raises IndexError outside the matrix.
std::uint8_t* element(mrb_state* mrb, const cv::Mat& m, mrb_int argc, const mrb_int* at) {
  // type() combines depth and channel count, so a three-channel byte matrix is turned away here
  // too.
  const int type = m.type();
  if (type != CV_8UC1 && type != CV_32FC1) return nullptr;
  const std::uint64_t size = type == CV_8UC1 ? 1 : 4;
  // The distance in bytes between the starts of two rows, including any padding after the pixels.
  const auto step = static_cast<std::uint64_t>(m.step[0]);
  if (argc == 1) {
    // As unsigned, a negative index becomes huge and fails the same upper-bound test.
    const auto index = static_cast<std::uint64_t>(at[0]);
    // The rows one after the other, as far as the matrix's bytes go: a matrix that shares a
    // part of a larger picture ends with its last element, not with a whole step.
    const std::uint64_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(m.rows) * step, m.dataend - m.data) / size;
    // Example: a 2 x 3 float matrix with a step of 20 bytes, whose data ends after 32 bytes, has
    // min(40, 32) / 4 = 8 positions. Index 5 is the first element of the second row, while 3 and 4
    // fall between the rows. An empty matrix has no positions, so each index raises.
    if (index >= count) mrb_raisef(mrb, E_INDEX_ERROR, "%i is out of range", at[0]);
    return m.data + index * size;
  }
  if (argc == 2) {
    const auto row = static_cast<std::uint64_t>(at[0]);
    const auto col = static_cast<std::uint64_t>(at[1]);
    if (row >= static_cast<std::uint64_t>(m.rows) || col >= static_cast<std::uint64_t>(m.cols)) {
      mrb_raisef(mrb, E_INDEX_ERROR, "%i,%i is out of range", at[0], at[1]);
    }
    // With the same 20-byte step, row 1 and column 2 of a float matrix lie at 20 + 8 = 28 bytes.
    return m.data + row * step + col * size;
  }
  return nullptr;
}

// Reads m[i] or m[row, col]: an Integer from 0 to 255 for bytes, a Float for floats. The type test
// comes before the arguments are read, so other matrix types give nil whatever the index.
mrb_value mat_get(mrb_state* mrb, mrb_value self) {
  const cv::Mat& m = matrix_of(mrb, self);
  if (m.type() != CV_8UC1 && m.type() != CV_32FC1) return mrb_nil_value();
  const mrb_int argc = mrb_get_argc(mrb);
  mrb_int at[2] = {0, 0};
  if (argc == 1) {
    mrb_get_args(mrb, "i", &at[0]);
  } else if (argc == 2) {
    mrb_get_args(mrb, "ii", &at[0], &at[1]);
  } else {
    return mrb_nil_value();
  }
  const std::uint8_t* where = element(mrb, m, argc, at);
  if (where == nullptr) return mrb_nil_value();
  if (m.type() == CV_8UC1) return mrb_int_value(mrb, *where);
  return mrb_float_value(mrb, *reinterpret_cast<const float*>(where));
}

// Handles m[i] = v and m[row, col] = v. The pixels are written in place, so other cv::Mat headers
// that share them see the change.
mrb_value mat_set(mrb_state* mrb, mrb_value self) {
  const cv::Mat& m = matrix_of(mrb, self);
  const bool bytes = m.type() == CV_8UC1;
  if (!bytes && m.type() != CV_32FC1) return mrb_nil_value();
  const mrb_int argc = mrb_get_argc(mrb);
  mrb_int at[2] = {0, 0};
  mrb_int integer = 0;
  mrb_float real = 0;
  if (argc == 2) {
    // The element type decides how the last argument is read: as an integer for bytes, as a float
    // otherwise.
    if (bytes) {
      mrb_get_args(mrb, "ii", &at[0], &integer);
    } else {
      mrb_get_args(mrb, "if", &at[0], &real);
    }
  } else if (argc == 3) {
    if (bytes) {
      mrb_get_args(mrb, "iii", &at[0], &at[1], &integer);
    } else {
      mrb_get_args(mrb, "iif", &at[0], &at[1], &real);
    }
  } else {
    return mrb_nil_value();
  }
  // The last argument is the value, so one fewer counts as indices.
  std::uint8_t* where = element(mrb, m, argc - 1, at);
  if (where == nullptr) return mrb_nil_value();
  if (bytes) {
    *where = static_cast<std::uint8_t>(integer & 0xFF);
    // Only the low eight bits are stored, but the value returned is the one passed: 300 stores 44
    // and returns 300.
    return mrb_int_value(mrb, integer);
  }
  *reinterpret_cast<float*>(where) = static_cast<float>(real);
  return mrb_float_value(mrb, real);
}

mrb_value mat_rows(mrb_state* mrb, mrb_value self) { return mrb_int_value(mrb, matrix_of(mrb, self).rows); }

mrb_value mat_cols(mrb_state* mrb, mrb_value self) { return mrb_int_value(mrb, matrix_of(mrb, self).cols); }

// Unlike rows and cols, which raise, this gives nil for an object without a matrix.
mrb_value mat_type(mrb_state* mrb, mrb_value self) {
  const cv::Mat* m = script_matrix(mrb, self);
  return m ? mrb_int_value(mrb, m->type()) : mrb_nil_value();
}

// Copies the pixels into the destination, which OpenCV reallocates when its size or type differs.
// With a mask, only elements where the mask is nonzero are copied.
mrb_value mat_copy_to(mrb_state* mrb, mrb_value self) {
  mrb_value destination;
  mrb_value mask = mrb_nil_value();
  const mrb_int given = mrb_get_args(mrb, "o|o", &destination, &mask);
  const cv::Mat* source = script_matrix(mrb, self);
  // This comes before the destination is checked, so a receiver without a matrix does nothing,
  // whatever the arguments are.
  if (source == nullptr) return self;
  cv::Mat& target = matrix_of(mrb, destination);
  // An explicit nil counts as a given mask and raises ArgumentError; leaving the argument out is
  // the way to copy without one.
  const cv::Mat* mask_matrix = given == 2 ? &matrix_of(mrb, mask) : nullptr;
  char message[kMessageLength] = "";
  bool failed = false;
  try {
    const NativeSection section;
    if (mask_matrix) {
      source->copyTo(target, *mask_matrix);
    } else {
      source->copyTo(target);
    }
  } catch (const std::exception& e) {
    keep_message(e, message);
    failed = true;
  }
  if (failed) mrb_raise(mrb, E_RUNTIME_ERROR, message);
  return self;
}

// An Integer instance variable of the size object, 0 for anything else.
mrb_int size_field(mrb_state* mrb, mrb_value size, const char* name) {
  // A missing variable reads as nil and so gives 0. A Float gives 0 as well: a width of 64.0 is
  // not taken as 64.
  const mrb_value value = mrb_iv_get(mrb, size, mrb_intern_cstr(mrb, name));
  return mrb_integer_p(value) ? mrb_integer(value) : 0;
}

// Resizes source into destination. With a zero width or height OpenCV computes the size from the
// factors: 100 x 50 pixels with fx and fy of 0.5 become 50 x 25. With a full size the factors may
// stay 0.
mrb_value cv_resize(mrb_state* mrb, mrb_value) {
  mrb_value source;
  mrb_value destination;
  mrb_value size;
  mrb_float fx = 0;
  mrb_float fy = 0;
  mrb_int interpolation = cv::INTER_LINEAR;
  mrb_get_args(mrb, "ooo|ffi", &source, &destination, &size, &fx, &fy, &interpolation);
  // All conversions that can raise are done before the try block, so none of them jumps out over
  // the section inside it.
  const int width = to_int(mrb, size_field(mrb, size, "@width"), "width");
  const int height = to_int(mrb, size_field(mrb, size, "@height"), "height");
  const int mode = to_int(mrb, interpolation, "interpolation");
  const cv::Mat& from = matrix_of(mrb, source);
  cv::Mat& to = matrix_of(mrb, destination);
  char message[kMessageLength] = "";
  bool failed = false;
  try {
    const NativeSection section;
    cv::resize(from, to, cv::Size(width, height), fx, fy, mode);
  } catch (const std::exception& e) {
    keep_message(e, message);
    failed = true;
  }
  if (failed) mrb_raise(mrb, E_RUNTIME_ERROR, message);
  return mrb_nil_value();
}

}  // namespace

// Reopens CV and its Mat class. A size is width by height, the reverse of rows and cols: 480 rows
// and 640 columns give Size(640, 480). The names @width and @height must stay as they are, since
// size_field reads them directly.
const char* const kScriptPrelude = R"(
module CV
  class Size
    attr_accessor :width, :height

    def initialize(width = 0, height = 0)
      @width = width
      @height = height
    end

    def ==(other)
      other.respond_to?(:width) && other.respond_to?(:height) &&
        other.width == width && other.height == height
    end
  end

  class Mat
    def size
      Size.new(cols, rows)
    end
  end
end
)";

// The matrix still belongs to the script object: the pointer ends when that object is freed or
// initialized again.
cv::Mat* script_matrix(mrb_state* mrb, mrb_value value) {
  return static_cast<cv::Mat*>(mrb_data_check_get_ptr(mrb, value, &kMatType));
}

void define_cv_module(mrb_state* mrb) {
  struct RClass* cv_module = mrb_define_module(mrb, "CV");
  struct RClass* mat = mrb_define_class_under(mrb, cv_module, "Mat", mrb->object_class);
  // Makes new instances data objects, which can carry a native pointer; without it initialize
  // raises TypeError.
  MRB_SET_INSTANCE_TT(mat, MRB_TT_DATA);
  mrb_define_method(mrb, mat, "initialize", mat_initialize, MRB_ARGS_OPT(3));
  mrb_define_method(mrb, mat, "copyTo", mat_copy_to, MRB_ARGS_ARG(1, 1));
  mrb_define_method(mrb, mat, "[]", mat_get, MRB_ARGS_ARG(1, 1));
  mrb_define_method(mrb, mat, "[]=", mat_set, MRB_ARGS_ARG(2, 1));
  mrb_define_method(mrb, mat, "rows", mat_rows, MRB_ARGS_NONE());
  mrb_define_method(mrb, mat, "cols", mat_cols, MRB_ARGS_NONE());
  mrb_define_method(mrb, mat, "type", mat_type, MRB_ARGS_NONE());
  mrb_define_module_function(mrb, cv_module, "resize", cv_resize, MRB_ARGS_ARG(3, 3));
  const struct {
    const char* name;
    int value;
  } constants[] = {
      {"CV_8UC1", CV_8UC1},   {"CV_8UC2", CV_8UC2},   {"CV_8UC3", CV_8UC3},   {"CV_8UC4", CV_8UC4},
      {"CV_32FC1", CV_32FC1}, {"CV_32FC2", CV_32FC2}, {"CV_32FC3", CV_32FC3}, {"CV_32FC4", CV_32FC4},
      {"INTER_LINEAR", cv::INTER_LINEAR},
  };
  // The values come from the OpenCV headers, so scripts pass them straight back as matrix types
  // and modes.
  for (const auto& constant : constants) {
    mrb_define_const(mrb, cv_module, constant.name, mrb_int_value(mrb, constant.value));
  }
}

}  // namespace yoreva::core
