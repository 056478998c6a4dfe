/*
 * ITEMS.cpp: tavik-place's command line, read into items.
 *
 * Every word is one item, KIND:VALUE, as the table Kinds lists them.  All
 * of it is checked and every file read here, before the clipboard is
 * opened, so that a bad item places nothing.  Text is the user's UTF-8
 * made Windows-1252 (a byte that is no part of a UTF-8 character is taken
 * as a Windows-1252 byte, and the item remembers where the first was),
 * or Windows-1252 already for the text-1252 kinds, with CR LF line ends
 * and one NUL; named formats get their bytes as they are.  Start reading
 * at ReadItems.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "PLACE.h"

#define LINKMAX 98 /* the longest link text the library places whole */

static const tKind Kinds[] = {
    /* prefix             named  fromfile  text  link  ansi */
    { "text:",            0,     0,        1,    0,    0 },
    { "text-file:",       0,     1,        1,    0,    0 },
    { "text-1252:",       0,     0,        1,    0,    1 },
    { "text-1252-file:",  0,     1,        1,    0,    1 },
    { "name:",            1,     0,        0,    0,    0 },
    { "name-file:",       1,     1,        0,    0,    0 },
    { "link:",            1,     0,        0,    1,    0 },
    { NULL,               0,     0,        0,    0,    0 },
};

/* The Windows-1252 bytes 0x80 to 0x9F by their Unicode characters; 0 where it has none. */
static const WORD Ansi80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

static int16_t StdinTaken;

/* The one-line reason of a refusal, in why. */
static int16_t Refuse(char* why, int16_t whym, const char* word, const char* reason)
{
    snprintf(why, whym, "'%.40s%s': %s", word, strlen(word) > 40 ? "..." : "", reason);
    return -1;
}

/* The Windows-1252 byte of character c, or -1. */
static int AnsiOf(DWORD c)
{
    int i;
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return (int)c;
    for (i = 0; i < 32; ++i)
        if (Ansi80[i] && Ansi80[i] == c) return 0x80 + i;
    return -1;
}

/* The character of the UTF-8 sequence at s (n bytes left), its length in *used; -1 when it is none. */
static long Utf8Char(const unsigned char* s, DWORD n, DWORD* used)
{
    static const DWORD least[4] = { 0, 0x80, 0x800, 0x10000 };
    DWORD c, k, extra;
    if (s[0] < 0x80) { *used = 1; return s[0]; }
    if (s[0] >= 0xF5 || s[0] < 0xC2) return -1;
    extra = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : 1;
    if (extra >= n) return -1;
    c = s[0] & (0x3F >> extra);
    for (k = 1; k <= extra; ++k) {
        if ((s[k] & 0xC0) != 0x80) return -1;
        c = (c << 6) | (s[k] & 0x3F);
    }
    if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return -1;
    *used = extra + 1;
    return (long)c;
}

/* Makes UTF-8 text Windows-1252 in place.  A byte that is no part of a UTF-8
   character stays, as a Windows-1252 byte already; the offset of the first
   goes to *badat (-1 when there is none).  -1 with why for a character
   Windows-1252 lacks. */
static int16_t ToAnsi(const char* word, char* s, DWORD* len, long* badat, char* why, int16_t whym)
{
    unsigned char* u = (unsigned char*)s;
    DWORD at, used = 0, out = 0;
    char reason[80];
    *badat = -1;
    for (at = 0; at < *len; at += used) {
        long c = Utf8Char(u + at, *len - at, &used);
        int b;
        if (c < 0) {
            if (*badat < 0) *badat = (long)at;
            used = 1;
            u[out++] = u[at];
            continue;
        }
        b = AnsiOf((DWORD)c);
        if (b < 0) {
            snprintf(reason, sizeof reason, "the character U+%04lX has no Windows-1252 code", c);
            return Refuse(why, whym, word, reason);
        }
        u[out++] = (unsigned char)b;
    }
    *len = out;
    return 0;
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* Decodes \xHH, \n, \r, \t and \\ in place; the length, or -1 with why. */
static long Unescape(const char* word, char* s, DWORD len, char* why, int16_t whym)
{
    DWORD in = 0, out = 0;
    while (in < len) {
        if (s[in] != '\\') { s[out++] = s[in++]; continue; }
        char c = in + 1 < len ? s[in + 1] : 0;
        if (c == 'x' && in + 3 < len && HexDigit(s[in + 2]) >= 0 && HexDigit(s[in + 3]) >= 0) {
            s[out++] = (char)(HexDigit(s[in + 2]) * 16 + HexDigit(s[in + 3]));
            in += 4;
            continue;
        }
        if (c == 'n') s[out++] = '\n';
        else if (c == 'r') s[out++] = '\r';
        else if (c == 't') s[out++] = '\t';
        else if (c == '\\') s[out++] = '\\';
        else return Refuse(why, whym, word, "a bad escape (\\xHH, \\n, \\r, \\t or \\\\)");
        in += 2;
    }
    return (long)out;
}

/* A file's bytes ("-" standard input, once) into *data; -1 with why. */
static int16_t ReadFile(const char* word, const char* path, char** data, DWORD* len, char* why, int16_t whym)
{
    FILE* f;
    size_t n, size = 0, cap = 65536;
    char* buf;
    char reason[160];
    int16_t from_stdin = strcmp(path, "-") == 0;
    if (from_stdin && StdinTaken++) return Refuse(why, whym, word, "standard input is read once only");
    f = from_stdin ? stdin : fopen(path, "rb");
    if (!f) {
        snprintf(reason, sizeof reason, "cannot read %.80s: %s", path, strerror(errno));
        return Refuse(why, whym, word, reason);
    }
    buf = (char*)malloc(cap);
    while (buf && (n = fread(buf + size, 1, cap - size, f)) > 0) {
        size += n;
        if (size > MAXITEMLEN) break;
        if (size == cap) {
            char* more = (char*)realloc(buf, cap *= 2);
            if (!more) free(buf);
            buf = more;
        }
    }
    snprintf(reason, sizeof reason, "cannot read %.80s: %s", path, buf ? strerror(errno) : "out of memory");
    if (!buf || ferror(f)) {
        if (!from_stdin) fclose(f);
        free(buf);
        return Refuse(why, whym, word, reason);
    }
    if (!from_stdin) fclose(f);
    if (size > MAXITEMLEN) {
        free(buf);
        return Refuse(why, whym, word, "larger than 256 MiB, the largest item the clipboard holds");
    }
    *data = buf;
    *len = (DWORD)size;
    return 0;
}

/* Text as CF_TEXT holds it: LF as CR LF, one NUL at the end; -1 with why for a NUL inside. */
static int16_t FinishText(const char* word, tItem* item, char* why, int16_t whym)
{
    DWORD i, out = 0, lfs = 0;
    char* t;
    if (memchr(item->data, 0, item->len))
        return Refuse(why, whym, word, "text holds no NUL byte (name: and name-file: place any bytes)");
    for (i = 0; i < item->len; ++i) lfs += item->data[i] == '\n' && (i == 0 || item->data[i - 1] != '\r');
    if (item->len + lfs + 1 > MAXITEMLEN)
        return Refuse(why, whym, word, "larger than 256 MiB, the largest item the clipboard holds");
    t = (char*)malloc(item->len + lfs + 1);
    if (!t) return Refuse(why, whym, word, "out of memory");
    for (i = 0; i < item->len; ++i) {
        if (item->data[i] == '\n' && (i == 0 || item->data[i - 1] != '\r')) t[out++] = '\r';
        t[out++] = item->data[i];
    }
    t[out++] = 0;
    free(item->data);
    item->data = t;
    item->len = out;
    return 0;
}

/* The value of a word given on the command line, into item->data. */
static int16_t TakeValue(const char* word, const char* value, tItem* item, char* why, int16_t whym)
{
    long n;
    DWORD len = (DWORD)strlen(value);
    item->data = (char*)malloc(len + 1);
    if (!item->data) return Refuse(why, whym, word, "out of memory");
    memcpy(item->data, value, len + 1);
    if ((item->kind->text || item->kind->link) && !item->kind->ansi)
        if (ToAnsi(word, item->data, &len, &item->badutf8, why, whym) < 0) return -1;
    n = Unescape(word, item->data, len, why, whym);
    if (n < 0) return -1;
    item->len = (DWORD)n;
    return 0;
}

/* The format name of a named item, up to the ':' at *rest; -1 with why. */
static int16_t TakeName(const char* word, char** rest, tItem* item, char* why, int16_t whym)
{
    char* colon = strchr(*rest, ':');
    long n;
    if (!colon) return Refuse(why, whym, word, "a format name and ':' go before the data");
    *colon = 0;
    n = Unescape(word, *rest, (DWORD)strlen(*rest), why, whym);
    if (n < 0) return -1;
    if (n == 0 || n > MAXNAME || memchr(*rest, 0, (size_t)n))
        return Refuse(why, whym, word, "a format name is 1 to 255 bytes, none of them NUL");
    memcpy(item->name, *rest, (size_t)n);
    item->name[n] = 0;
    *rest = colon + 1;
    return 0;
}

/* One word into item; -1 with why. */
static int16_t ReadItem(char* word, tItem* item, char* why, int16_t whym)
{
    char* shown = item->word;
    char* rest;
    const tKind* k;
    long n;
    snprintf(item->word, sizeof item->word, "%s", word);
    item->badutf8 = -1;
    for (k = Kinds; k->prefix; ++k)
        if (strncmp(word, k->prefix, strlen(k->prefix)) == 0) break;
    if (!k->prefix)
        return Refuse(why, whym, shown,
                      "not an item (text:, text-file:, text-1252:, text-1252-file:, name:, name-file: or link:)");
    item->kind = k;
    rest = word + strlen(k->prefix);
    if (k->named && TakeName(shown, &rest, item, why, whym) < 0) return -1;
    if (k->fromfile) {
        n = Unescape(shown, rest, (DWORD)strlen(rest), why, whym);
        if (n < 0) return -1;
        rest[n] = 0;
        if (ReadFile(shown, rest, &item->data, &item->len, why, whym) < 0) return -1;
        if (k->text && !k->ansi && ToAnsi(shown, item->data, &item->len, &item->badutf8, why, whym) < 0) return -1;
    } else if (TakeValue(shown, rest, item, why, whym) < 0) {
        return -1;
    }
    if (k->text) return FinishText(shown, item, why, whym);
    if (k->link && (item->len > LINKMAX || memchr(item->data, 0, item->len)))
        return Refuse(why, whym, shown, "a link is \"server|topic!item\", at most 98 bytes, none of them NUL");
    if (k->link) item->data[item->len++] = 0;
    return 0;
}

/* Whether two format names are one: ASCII letters compared without case. */
static int16_t SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
        if (x != y) return 0;
    }
    return *a == *b;
}

/* The names of the formats an item places: "" for CF_TEXT, "\x81" for a link's CF_DSPTEXT. */
static const char* FormatName(const tItem* item, int16_t which)
{
    if (which == 1) return "\x81";
    return item->name;
}

/* A format placed twice would keep only its last block: refused. */
static int16_t CheckTwice(tItem* items, int16_t n, char* why, int16_t whym)
{
    int16_t i, j, a, b;
    for (i = 0; i < n; ++i)
        for (j = 0; j < i; ++j)
            for (a = 0; a < ItemFormats(&items[i]); ++a)
                for (b = 0; b < ItemFormats(&items[j]); ++b) {
                    if (!SameName(FormatName(&items[i], a), FormatName(&items[j], b))) continue;
                    snprintf(why, whym, "the format %s is given twice",
                             a == 1 ? "CF_DSPTEXT (a link's text)" : items[i].name[0] ? items[i].name : "CF_TEXT");
                    return -1;
                }
    return 0;
}

int16_t ItemFormats(const tItem* item) { return item->kind->link ? 2 : 1; }

/* A link's block is its text with the separators made NULs and one more NUL; CF_DSPTEXT is the text. */
DWORD ItemBytes(const tItem* item) { return item->kind->link ? 2 * item->len + 1 : item->len; }

int16_t ReadItems(char* lpCmdLine, tItem* items, char* why, int16_t whym)
{
    int16_t n = 0;
    char* word;
    StdinTaken = 0;
    for (word = strtok(lpCmdLine, " \t"); word; word = strtok(NULL, " \t")) {
        if (n == MAXITEMS) {
            snprintf(why, whym, "more than %d items", MAXITEMS);
            return -1;
        }
        memset(&items[n], 0, sizeof items[n]);
        if (ReadItem(word, &items[n++], why, whym) < 0) return -1;
    }
    if (n == 0) {
        snprintf(why, whym, "nothing to place (tavik-place -- --help tells how)");
        return -1;
    }
    return CheckTwice(items, n, why, whym) < 0 ? -1 : n;
}
