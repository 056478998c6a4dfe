// screenshot.cpp: PNG writing with libpng, and the writability check of output files.
#include "screenshot.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace plat::offscreen {

namespace {

// libpng reports errors by longjmp: keep everything with a destructor out
// of the function that calls setjmp.
bool write_rows(FILE* f, int w, int h, png_bytep* rows, std::string* err) {
    // With null handlers, libpng's default error handler prints the message and jumps to the
    // setjmp below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Catches a failure of either create call; the destroy call accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        *err = "out of memory";
        return false;
    }
    // Must come before the first call that can raise an error. png and info are not changed after
    // it, so both still hold their values when a jump lands here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *err = "PNG encoding failed";
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool write_png(const std::string& path, const Framebuffer& fb, std::string* err) {
    if (fb.width <= 0 || fb.height <= 0) {
        *err = "the client area is empty (" + std::to_string(fb.width) + "x" + std::to_string(fb.height) + ")";
        return false;
    }
    // The cast comes first so that the product is computed in size_t, not int; 2x2 pixels take 12
    // bytes.
    std::vector<png_byte> rgb(static_cast<size_t>(fb.width) * fb.height * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(fb.height));
    for (int y = 0; y < fb.height; ++y) {
        png_bytep row = &rgb[static_cast<size_t>(y) * fb.width * 3];
        // Points into rgb, so rgb must not be resized until write_rows returns.
        rows[static_cast<size_t>(y)] = row;
        for (int x = 0; x < fb.width; ++x) {
            uint32_t p = fb.at(x, y);
            // Red is in bits 16 to 23, and the top byte is dropped: 0x00112233 gives 0x11, 0x22,
            // 0x33.
            row[3 * x] = static_cast<png_byte>(p >> 16);
            row[3 * x + 1] = static_cast<png_byte>(p >> 8);
            row[3 * x + 2] = static_cast<png_byte>(p);
        }
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) {
        *err = strerror(errno);
        return false;
    }
    bool ok = write_rows(f, fb.width, fb.height, rows.data(), err);
    // Buffered bytes may reach the disk only here, so a full disk can first show now. An earlier
    // encoding error keeps its own reason.
    if (fclose(f) != 0 && ok) {
        *err = strerror(errno);
        ok = false;
    }
    return ok;
}

bool check_writable(const std::string& path, std::string* err) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *err = "is a directory";
            return false;
        }
        // Asks without opening, so an existing file keeps its contents.
        if (access(path.c_str(), W_OK) != 0) {
            *err = strerror(errno);
            return false;
        }
        return true;
    }
    // Create it to be sure the directory takes it, then take it away again.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        *err = strerror(errno);
        return false;
    }
    close(fd);
    // O_EXCL ensures that the file removed is one this call created.
    unlink(path.c_str());
    return true;
}

}  // namespace plat::offscreen
