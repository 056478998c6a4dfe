/*
 * CLIPBOARD.h: the clipboard helper library.
 *
 * Data transfer: measure a format's block (ClipboardDatasize), copy its data
 * into the caller's buffer (DataFromClipboardN) or the library's 500-byte
 * buffer (CopyFromClipboardN), place a block of bytes (AddToClipboard).
 * CF_TEXT, CF_SYLK, CF_OEMTEXT and CF_DSPTEXT are measured as text, up to
 * their first NUL; every other format is raw bytes.
 *
 * Named formats and links: FindClipboardFormat looks a name up on the open
 * clipboard (ASCII letters compared without case) and registers it when it
 * is not there.  It reads at most 49 characters of each name on the
 * clipboard: a longer name never matches itself there (registering finds
 * it), and a 49-character name matches a longer one that starts with it.
 * A link "server|topic!item" is placed under a registered format as the
 * block "server\0topic\0item\0\0" with the whole text beside it as
 * CF_DSPTEXT, and read back into "server|topic!item".
 *
 * The window rule, on every path: hWnd not 0 opens the clipboard for that
 * window and closes it again before returning; hWnd 0 means the caller holds
 * it open, and nothing here opens or closes it.
 *
 * Results: null, 0xFFFFFFFF for a size, -1 no memory block, -2 block not
 * locked or clipboard not opened, -3 link format neither found nor
 * registered.  Pointers returned point into static buffers that the next
 * call of the same kind overwrites.
 *
 * Choices where the interface leaves a gap:
 * - bufm 0 is rejected before anything else: null, buf is not written at
 *   all, *n is set to 0 when n is given, and the clipboard is not touched.
 * - Clipboard data comes from other programs and is read with bounds only:
 *   a copy never reads beyond the block's reported size or writes beyond
 *   bufm, and a link block is parsed within the bytes actually copied and
 *   the NUL stored after them.
 * - A link block whose data ends before its topic or item: the missing
 *   string is the empty string at that terminating NUL (the out-pointer
 *   points there), so "abc" with nothing behind it reads back as "abc|!".
 * - A link block whose rebuilt text would not fit the 100-byte result
 *   (more than 99 characters): refused like an absent link, null, with the
 *   result buffer and the out-pointers unchanged.  A link placed here from
 *   a text with a separator always fits; one of 98 characters without any
 *   rebuilds to 100 and is refused too.
 */
#ifndef CLIPBOARD_H
#define CLIPBOARD_H

#include <windows.h>

/* The size of fmt's block as the platform reports it, or 0xFFFFFFFF. */
DWORD ClipboardDatasize(HWND hWnd, UINT fmt);
/* Copies at most bufm - 1 bytes of fmt's data and a NUL into buf; *n gets the
   count (text formats: up to the first NUL).  buf, or null with buf empty. */
LPSTR DataFromClipboardN(HWND hWnd, UINT fmt, WORD* n, LPSTR buf, WORD bufm);
/* DataFromClipboardN into the library's 500-byte buffer. */
LPSTR CopyFromClipboardN(HWND hWnd, UINT fmt, WORD* n);
/* Places exactly len bytes of Text under fmt, after emptying the clipboard
   when empty is not 0.  0, -1 or -2. */
int16_t AddToClipboard(HWND hWnd, UINT fmt, LPCSTR Text, int16_t len, int16_t empty);

/* The format named name, found on the open clipboard or registered; 0 if neither. */
UINT FindClipboardFormat(LPCSTR name);
/* Places linkText as a link block under linkType and as CF_DSPTEXT.  0, -1, -2 or -3. */
int16_t AddLinkToClipboard(HWND hWnd, LPCSTR linkText, LPCSTR linkType, int16_t empty);
/* The link under linkType rebuilt as "server|topic!item", or null; ser, top
   and item (each may be null) get the three strings inside the copy. */
LPSTR TakeLinkFromClipboard(HWND hWnd, LPCSTR linkType, LPSTR* ser, LPSTR* top, LPSTR* item);

#endif
