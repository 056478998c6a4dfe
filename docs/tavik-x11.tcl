# tavik-x11.tcl: a clipboard as a browser leaves it after copying part of a
# page, offered by Tk: the picture in the README is tavik listing it.
#   wish docs/tavik-x11.tcl & tavik --platform=x11 --screenshot=tavik-x11.png
clipboard clear
clipboard append -type text/_moz_htmlcontext {<html><body><div class="post">}
clipboard append -type text/x-moz-url-priv {https://example.org/notes/clipboard.html}
clipboard append -type text/uri-list {https://example.org/notes/clipboard.html}
clipboard append -type text/html {<meta charset="utf-8"><p>Copied <b>from a page</b>: caf&eacute; &euro;5</p>}
clipboard append -type image/png -format STRING "\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x10"
clipboard append "Copied from a page: caf\u00e9 \u20ac5"
puts stderr {owner ready}
