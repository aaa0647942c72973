// quiltmark.hpp: the C interface of quiltmark.h for C++ (C++20), header only.
//
// Failures are thrown as quiltmark::error, which carries the status, the system's error
// number and the message; buffers and contexts free themselves. Everything here calls
// the C functions and nothing else, so a program built with this header links against
// the same library as a C program.
//
//     const std::int32_t value = quiltmark::value_from_email("jane@example.com");
//     quiltmark::save(value, 64, quiltmark::format::png, "jane.png");
//     const quiltmark::bytes svg = quiltmark::encode(value, 64, quiltmark::format::svg);
//
// A program that makes many pictures keeps a quiltmark::context per thread, which holds
// the memory of drawing between pictures (see quiltmark_context in quiltmark.h):
//
//     quiltmark::context drawing;
//     for (const std::string& name : names)
//       drawing.save(quiltmark::value_from_text(name), 64, quiltmark::format::png, name + ".png");
#ifndef QUILTMARK_HPP
#define QUILTMARK_HPP

// MSVC reports 199711L unless built with /Zc:__cplusplus; its own macro is right.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 202002L
#error "quiltmark.hpp needs C++20 (-std=c++20); quiltmark.h serves C and older C++"
#endif

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quiltmark.h"

namespace quiltmark {

enum class format {
  bmp = QUILTMARK_FORMAT_BMP,
  png = QUILTMARK_FORMAT_PNG,
  svg = QUILTMARK_FORMAT_SVG,
  png_smallest = QUILTMARK_FORMAT_PNG_SMALLEST,
  webp = QUILTMARK_FORMAT_WEBP,
  webp_smallest = QUILTMARK_FORMAT_WEBP_SMALLEST
};

// A failure of a library call: what() is the library's message, error_number() the
// system's errno behind a file's failure (0 where there was none).
class error : public std::runtime_error {
public:
  error(quiltmark_status status, const std::string& message, int error_number = 0)
      : std::runtime_error(message), status_(status), error_number_(error_number) {}
  quiltmark_status status() const noexcept { return status_; }
  int error_number() const noexcept { return error_number_; }

private:
  quiltmark_status status_;
  int error_number_;
};

// The value's colours, 0xAARRGGBB.
struct colors {
  std::uint32_t foreground;
  std::uint32_t background;
};

namespace detail {

struct error_deleter {
  void operator()(quiltmark_error* e) const noexcept { quiltmark_error_free(e); }
};

// Calls f with a fresh error object and throws what it reports.
template <class F>
void call(F f) {
  const std::unique_ptr<quiltmark_error, error_deleter> e(quiltmark_error_new());
  if (!e)
    throw std::bad_alloc();
  const quiltmark_status status = f(e.get());
  if (status == QUILTMARK_ERROR_MEMORY)
    throw std::bad_alloc();
  if (status != QUILTMARK_OK)
    throw error(status, quiltmark_error_message(e.get()), quiltmark_error_errno(e.get()));
}

struct free_deleter {
  void operator()(unsigned char* p) const noexcept { quiltmark_free(p); }
};

}  // namespace detail

// The bytes of an encoded picture, freed with the object.
class bytes {
public:
  bytes() = default;
  bytes(unsigned char* data, std::size_t size) : data_(data), size_(size) {}
  std::span<const unsigned char> span() const noexcept { return {data_.get(), size_}; }
  std::string_view view() const noexcept {
    return {reinterpret_cast<const char*>(data_.get()), size_};
  }
  const unsigned char* data() const noexcept { return data_.get(); }
  std::size_t size() const noexcept { return size_; }

private:
  std::unique_ptr<unsigned char, detail::free_deleter> data_;
  std::size_t size_ = 0;
};

inline std::string_view version() { return quiltmark_version(); }
inline unsigned long version_num() { return quiltmark_version_num(); }

inline colors colors_of(std::int32_t value) {
  colors result{};
  detail::call([&](quiltmark_error* e) {
    return quiltmark_colors(value, &result.foreground, &result.background, e);
  });
  return result;
}

namespace detail {

// The renderer's calls with a context, or without one (nullptr).
inline void render(quiltmark_context* c, std::int32_t value, std::span<std::uint32_t> pixels,
                   int width, int height, std::size_t stride_bytes) {
  // The span must hold every row: the last one needs only its own width. The rows above
  // it are measured by division, so that no stride can wrap the product around.
  if (width > 0 && height > 0) {
    const std::size_t row = std::size_t(width) * 4, above = std::size_t(height) - 1;
    if (pixels.size_bytes() < row ||
        (above > 0 && stride_bytes > (pixels.size_bytes() - row) / above))
      throw error(QUILTMARK_ERROR_ARGUMENT, "the pixel buffer is too small");
  }
  call([&](quiltmark_error* e) {
    return quiltmark_context_render(c, value, pixels.data(), width, height, stride_bytes, e);
  });
}

inline bytes encode(quiltmark_context* c, std::int32_t value, int size, format f) {
  unsigned char* data = nullptr;
  std::size_t length = 0;
  call([&](quiltmark_error* e) {
    return quiltmark_context_encode(c, value, size, quiltmark_format(f), &data, &length, e);
  });
  return bytes(data, length);
}

inline void save(quiltmark_context* c, std::int32_t value, int size, format f,
                 const std::string& path) {
  call([&](quiltmark_error* e) {
    return quiltmark_context_save(c, value, size, quiltmark_format(f), path.c_str(), e);
  });
}

}  // namespace detail

// Renders into width x height pixels whose rows lie stride_bytes apart.
inline void render(std::int32_t value, std::span<std::uint32_t> pixels, int width, int height,
                   std::size_t stride_bytes) {
  detail::render(nullptr, value, pixels, width, height, stride_bytes);
}

// Renders into width x height pixels without gaps between the rows.
inline void render(std::int32_t value, std::span<std::uint32_t> pixels, int width, int height) {
  render(value, pixels, width, height, std::size_t(width > 0 ? width : 0) * 4);
}

inline bytes encode(std::int32_t value, int size, format f) {
  return detail::encode(nullptr, value, size, f);
}

inline void save(std::int32_t value, int size, format f, const std::string& path) {
  detail::save(nullptr, value, size, f, path);
}

// The memory of drawing, kept between pictures and freed with the object; one thread at
// a time uses it. Moving it moves the memory; a moved-from context may only be destroyed
// or assigned to.
class context {
public:
  context() : c_(quiltmark_context_create()) {
    if (!c_)
      throw std::bad_alloc();
  }

  void render(std::int32_t value, std::span<std::uint32_t> pixels, int width, int height,
              std::size_t stride_bytes) {
    detail::render(c_.get(), value, pixels, width, height, stride_bytes);
  }
  void render(std::int32_t value, std::span<std::uint32_t> pixels, int width, int height) {
    render(value, pixels, width, height, std::size_t(width > 0 ? width : 0) * 4);
  }
  bytes encode(std::int32_t value, int size, format f) {
    return detail::encode(c_.get(), value, size, f);
  }
  void save(std::int32_t value, int size, format f, const std::string& path) {
    detail::save(c_.get(), value, size, f, path);
  }

  quiltmark_context* get() const noexcept { return c_.get(); }

private:
  struct deleter {
    void operator()(quiltmark_context* c) const noexcept { quiltmark_context_destroy(c); }
  };
  std::unique_ptr<quiltmark_context, deleter> c_;
};

inline std::int32_t parse_value(std::string_view text) {
  std::int32_t value = 0;
  detail::call([&](quiltmark_error* e) {
    return quiltmark_parse_value(text.data(), text.size(), &value, e);
  });
  return value;
}

inline std::int32_t value_from_text(std::string_view text) {
  std::int32_t value = 0;
  detail::call([&](quiltmark_error* e) {
    return quiltmark_value_from_text(text.data(), text.size(), &value, e);
  });
  return value;
}

inline std::int32_t value_from_email(std::string_view address) {
  std::int32_t value = 0;
  detail::call([&](quiltmark_error* e) {
    return quiltmark_value_from_email(address.data(), address.size(), &value, e);
  });
  return value;
}

inline std::int32_t value_from_digest(std::string_view hex) {
  std::int32_t value = 0;
  detail::call([&](quiltmark_error* e) {
    return quiltmark_value_from_digest(hex.data(), hex.size(), &value, e);
  });
  return value;
}

}  // namespace quiltmark

#endif  // QUILTMARK_HPP
