// The single-byte code pages of RTF text (\ansicpg, \fcharset, \cpg) decoded
// by table, so that the reader needs no ICU for them.
#pragma once

#include <QByteArray>
#include <QString>

namespace production {

// The 128 Unicode values of the bytes 0x80-0xFF of a single-byte code page
// (874, 1250, 1251, 1253-1258, 437, 850), or nullptr for one not held here
// (1252 has its own decoder; the multi-byte ones need Qt's codecs).
const char16_t* singleByteCodePageHigh(int codePage);

// Bytes to text through such a table; bytes below 0x80 are ASCII.
QString decodeSingleByte(const QByteArray& bytes, const char16_t* high);

} // namespace production
