// charset.h: text between the program's Windows-1252 and the encodings of X.
//
// X clients speak UTF-8 (UTF8_STRING, _NET_WM_NAME), Latin-1 (STRING,
// WM_NAME) and, older toolkits, COMPOUND_TEXT; Windows text is Windows-1252
// with CR LF line ends, and CF_TEXT data ends at its first NUL.  Characters
// that Windows-1252 cannot hold become '?', and so does every malformed
// UTF-8 sequence, so any bytes from outside give a bounded, valid result.
// The five bytes that Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) travel as the C1 controls of the same number, so that they
// survive a round trip through UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace plat::x11 {

enum class Encoding { Utf8, Latin1, CompoundText };

std::string cp1252_to_utf8(std::string_view text);
std::string utf8_to_cp1252(std::string_view text);
// Latin-1 (STRING) has no room for the 27 characters that Windows-1252
// puts at 0x80..0x9F: they become '?'.
std::string cp1252_to_latin1(std::string_view text);
std::string latin1_to_cp1252(std::string_view text);
// Whether text converts to Latin-1 without a '?'.
bool fits_latin1(std::string_view text);
// COMPOUND_TEXT: every character set it designates (the ISO 8859 parts,
// the CJK sets), its extended segments of named encodings and its UTF-8
// segments, read through iconv; '?' for a character of a set or encoding
// we do not know or that iconv cannot read, and for one cut off.  Time is
// linear in the bytes, whatever they are.
std::string compound_text_to_cp1252(std::string_view text);
// Windows-1252 as COMPOUND_TEXT: ASCII and Latin-1, the rest of the upper
// block in ISO 8859-15 or a CJK set that has the character (as iconv
// says), else in a UTF-8 segment.
std::string cp1252_to_compound_text(std::string_view text);

// LF without a CR before it becomes CR LF; CR LF already there stays.
std::string lf_to_crlf(std::string_view text);
// CR LF becomes LF; a lone CR stays.
std::string crlf_to_lf(std::string_view text);

// The text of CF_TEXT data: its bytes up to the first NUL, or all of them.
std::string_view cf_text_of(const void* data, size_t size);

// Text from X, in its encoding, as CF_TEXT data: up to the first NUL,
// Windows-1252, CR LF line ends, one NUL at the end.
std::string cf_text_from_x(std::string_view bytes, Encoding enc);
// CF_TEXT data as the text an X client gets: up to the first NUL, LF line
// ends, in enc.
std::string x_text_from_cf(const void* data, size_t size, Encoding enc);

}  // namespace plat::x11
