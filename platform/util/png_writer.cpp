// png_writer.cpp: PNG writing with libpng, through an output file that
// lands whole or not at all.
#include "png_writer.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "outfile.h"

namespace plat {

namespace {

// What libpng's callbacks report back: the first failure, with the
// system's reason when a write failed.
struct PngSink {
    FILE* f;            // the file written, or null for memory
    std::string* mem;   // the bytes, when written to memory
    int write_errno;
    char message[128];
};

// libpng's own messages would go to standard error: keep them for the one line of the caller.
void on_error(png_structp png, png_const_charp msg) {
    PngSink* s = static_cast<PngSink*>(png_get_error_ptr(png));
    snprintf(s->message, sizeof s->message, "%s", msg);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, size_t n) {
    PngSink* s = static_cast<PngSink*>(png_get_io_ptr(png));
    if (s->mem) {
        s->mem->append(reinterpret_cast<const char*>(data), n);
        return;
    }
    errno = 0;
    if (fwrite(data, 1, n, s->f) == n) return;
    s->write_errno = errno ? errno : EIO;
    png_error(png, "write failed");
}

void on_flush(png_structp png) {
    PngSink* s = static_cast<PngSink*>(png_get_io_ptr(png));
    if (!s->f || fflush(s->f) == 0) return;
    s->write_errno = errno;
    png_error(png, "write failed");
}

// libpng reports errors by longjmp: keep everything with a destructor out
// of the function that calls setjmp.
// fast: the least compression, for pictures taken while the program runs.
bool write_rows(PngSink* sink, int w, int h, png_bytep* rows, bool fast = false) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_error, on_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        snprintf(sink->message, sizeof sink->message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, on_write, on_flush);
    if (fast) {
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The framebuffer's rows as 24-bit RGB; false with err for an empty one.
bool rgb_rows(const Framebuffer& fb, std::vector<png_byte>* rgb, std::vector<png_bytep>* rows, std::string* err) {
    if (fb.width <= 0 || fb.height <= 0) {
        *err = "the client area is empty (" + std::to_string(fb.width) + "x" + std::to_string(fb.height) + ")";
        return false;
    }
    rgb->resize(static_cast<size_t>(fb.width) * fb.height * 3);
    rows->resize(static_cast<size_t>(fb.height));
    for (int y = 0; y < fb.height; ++y) {
        png_bytep row = &(*rgb)[static_cast<size_t>(y) * fb.width * 3];
        (*rows)[static_cast<size_t>(y)] = row;
        for (int x = 0; x < fb.width; ++x) {
            uint32_t p = fb.at(x, y);
            row[3 * x] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
    }
    return true;
}

}  // namespace

bool write_png(const std::string& path, const Framebuffer& fb, std::string* err) {
    std::vector<png_byte> rgb;
    std::vector<png_bytep> rows;
    if (!rgb_rows(fb, &rgb, &rows, err)) return false;
    OutFile out;
    if (!out_open(path, &out, err)) return false;
    PngSink sink{out.f, nullptr, 0, ""};
    if (!write_rows(&sink, fb.width, fb.height, rows.data())) {
        *err = sink.write_errno ? strerror(sink.write_errno) : sink.message;
        out_abort(&out);
        return false;
    }
    return out_commit(&out, err);
}

bool encode_png(const Framebuffer& fb, std::string* png, std::string* err) {
    std::vector<png_byte> rgb;
    std::vector<png_bytep> rows;
    if (!rgb_rows(fb, &rgb, &rows, err)) return false;
    png->clear();
    PngSink sink{nullptr, png, 0, ""};
    if (write_rows(&sink, fb.width, fb.height, rows.data(), true)) return true;
    *err = sink.message;
    return false;
}

}  // namespace plat
