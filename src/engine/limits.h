#pragma once
// Limits that keep a hostile or broken template from exhausting the stack,
// the memory or the time of a run. Each one lies far above anything a real
// poster needs (a poster nests a handful of blocks, writes tens of kilobytes
// and scans tables of tens or hundreds of rows), so sane templates never
// meet them; a template that does gets a clear error instead of a crash or
// a hang.
#include <cstddef>
#include <cstdint>

namespace engine_limits {

// Open blocks (IF, ELSE, ELSIF and SCAN) at once. Every ELSIF of a construct
// keeps one more level open until its ENDIF, so this also caps the length of
// an ELSIF chain. Far above real templates (a few levels); keeps the 16-bit
// nesting level of a block and the brace walks over nested blocks small.
inline constexpr int kMaxBlockDepth = 256;

// Blocks made in one template: block numbers are 16-bit in the records, so a
// block beyond this number could not be told apart from another.
inline constexpr int kMaxBlockCount = 65535;

// Nesting of one expression: brackets, operators (each operator of an infix
// chain nests the call text one level deeper) and function calls inside
// function arguments. Compiling a call recurses once per level, so this bounds
// the stack a tag can take; a tag holds at most 10000 characters, enough for
// thousands of levels without the limit.
inline constexpr int kMaxExpressionDepth = 256;

// Repetitions of one scan each time it starts: ends a WHILE that never turns
// false, or a scan whose function items keep moving its data set back.
inline constexpr std::int64_t kMaxScanRepetitions = 1'000'000;

// Repetitions of all scans of one run together: nested scans each within the
// limit above could otherwise multiply into billions of passes.
inline constexpr std::int64_t kMaxRunRepetitions = 10'000'000;

// Bytes of merged output of one run (before the header tables are written
// back). A poster is tens of kilobytes; pictures add a few megabytes.
inline constexpr std::int64_t kMaxOutputSize = std::int64_t{256} * 1024 * 1024;

// Characters of one string value that an expression builds (concatenation,
// STR padding). Keeps a doubling in a loop from allocating gigabytes before
// the output limit is reached, and bounds what one string function handles
// at a time; once escaped for RTF such a value can take up to four times its
// size, which still fits the output limit. A poster's longest value is a
// few kilobytes.
inline constexpr std::size_t kMaxValueLength = std::size_t{16} * 1024 * 1024;

// The work of one run's expressions: each call of a function or operator
// counts one, and one more for every character of its string arguments and
// of its string result (which it reads, copies or searches). The limits on
// repetitions bound how often an expression runs, not what it costs: a loop
// of POS over a string of megabytes stays within them for hours. Two
// thousand million is a few seconds of work; a poster's run does less than
// a millionth of it, a scan of a hundred thousand rows a hundredth.
inline constexpr std::int64_t kMaxRunWork = 2'000'000'000;

// Bytes of a template file: template and record positions are 32-bit, and a
// template is read whole into memory.
inline constexpr std::int64_t kMaxTemplateSize = std::int64_t{256} * 1024 * 1024;

// Bytes of a picture file named by a template (FIMG): checked before the file
// is read, so a device or a huge file is never read whole. Real pictures (a
// coat of arms, a photo) take kilobytes to a few megabytes.
inline constexpr std::int64_t kMaxPictureFileSize = std::int64_t{64} * 1024 * 1024;

// Pixels of one picture, read from its header before it is decoded: a few
// bytes can claim a picture of gigabytes. Fifty million pixels is far above
// a coat of arms or a photo (a 12-megapixel photo has twelve).
inline constexpr std::int64_t kMaxPicturePixels = 50'000'000;

// Bytes one picture may hold at once on its way into the output: the
// decoder's buffers while it decodes (every allocation of the decoder is
// counted), then the kept pixels (3 bytes each) with the picture's data in
// the output (a 24-bit bitmap, up to 6 bytes a pixel as hexadecimal text).
// A picture whose header claims more is refused before it is decoded; it
// keeps a merge with any picture well under 300 MB. Twenty million pixels
// (a photo of 5000 x 4000) still fit.
inline constexpr std::int64_t kMaxPictureMemory = std::int64_t{192} * 1024 * 1024;

// Bytes of a data file of `merge --data` (a typed tab-separated text): it
// is held whole in memory, checked before it is read. Real data sets are
// kilobytes to a few megabytes.
inline constexpr std::int64_t kMaxDataFileSize = std::int64_t{256} * 1024 * 1024;

// Fields of one data file (the names of its header line). A data set of a
// poster has a handful.
inline constexpr int kMaxDataFields = 4096;

// Bytes of the value arrays of one data file's records: every record has a
// place (up to 16 bytes, 25 with a kept number text) for every field.
inline constexpr std::int64_t kMaxDataSetColumns = std::int64_t{1024} * 1024 * 1024;

} // namespace engine_limits
