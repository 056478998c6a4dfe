/*
 * PLACE.h: what tavik-place reads from its command line and places.
 *
 * ITEMS.cpp turns the command line into a list of items, reading every
 * file and checking every byte before anything is placed; PLACE.cpp puts
 * the list on the clipboard and holds it.
 */
#ifndef PLACE_H
#define PLACE_H

#include <windows.h>

#define MAXITEMS   64
#define MAXNAME    255
#define MAXITEMLEN (256UL << 20) /* the largest memory block */

/* What an item is, by the word's prefix. */
typedef struct tKind {
    const char* prefix;
    int16_t named;     /* a format name follows, up to the next ':' */
    int16_t fromfile;  /* the rest is a file ("-" standard input) */
    int16_t text;      /* CF_TEXT: Windows-1252, CR LF, one NUL at the end */
    int16_t link;      /* a link "server|topic!item" under the name */
    int16_t ansi;      /* the text is Windows-1252 already, not UTF-8 */
} tKind;

typedef struct tItem {
    const tKind* kind;
    char word[48];          /* the item as given, cut short, for the messages */
    char name[MAXNAME + 1]; /* the registered format's name; "" for CF_TEXT */
    char* data;             /* the bytes to place (malloc'd) */
    DWORD len;              /* their count; text and links with their NUL */
    long badutf8;           /* offset of the first byte of the text that is
                               not UTF-8 (taken as Windows-1252), or -1 */
} tItem;

/* Reads every item of lpCmdLine into items; the count, or -1 with a
   one-line reason in why.  Files are read whole here. */
int16_t ReadItems(char* lpCmdLine, tItem* items, char* why, int16_t whym);

/* The formats an item places (a link places two) and their bytes. */
int16_t ItemFormats(const tItem* item);
DWORD ItemBytes(const tItem* item);

#endif
