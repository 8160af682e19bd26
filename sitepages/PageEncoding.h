// Which characters a page's bytes stand for: UTF-8 or the Western single-byte code page
// (Windows-1252, which includes ISO-8859-1's printable characters), decided per page.
#pragma once

#include <string_view>

#include "lxText.h"

// Windows-1252. A character it cannot hold is stored as a numeric character reference ("&#937;"
// for an omega), which every browser shows as the character.
const TlxTextCodec& Windows1252Codec();

bool IsValidUtf8(std::string_view bytes);

// The page's charset declaration ("charset=..."), when it names UTF-8 or a Western code page;
// otherwise UTF-8 when every byte of the page reads as UTF-8, else Windows-1252. A page that
// declares no charset (or one not named here) is read so, but every character outside ASCII that goes into it is
// written as a numeric character reference ("&#252;"): a visitor's browser, told no charset by the page and perhaps
// none by the web server, shows those alike under every charset it may guess.
const TlxTextCodec& PageCodec(std::string_view page);

// The charset a browser is told a page's bytes are in: the one its codec was chosen for by the
// page's declaration, or empty for a page that declares none (the browser then guesses, as a
// visitor's does).
const char* CodecCharset(const TlxTextCodec& codec);
