#pragma once
// Tag classification: every tag's expression text is either one of the eight
// statements of the template language or a field of one of the token classes
// of ReadOperand (with the format wrapper taken off first).
#include <string>
#include <string_view>

#include "engine/expressions/formats.h"
#include "engine/options.h"
#include "text/format_settings.h"

enum class TTagKind {
    Field,  // see Code
    Scan,
    ScanEntry,
    ScanFooter,
    EndScan,
    If,
    EndIf,
    Else,
    Elsif,
};

struct TTagClass {
    TTagKind Kind = TTagKind::Field;
    int Code = -5;        // fields: token code (tc::...); -13 for an expression
    std::string Name;     // fields: token text; the whole inner text for an expression
    TParsedFormat Format; // fields: the wrapper found (Format.Field is the inner text)
};

// Statements are recognised on the text as it is (upper-cased); for fields the
// format wrapper is parsed (it may raise EIllegalFunctionUse / EConvertError).
TTagClass ClassifyTag(std::string_view expression, TRtfOptions options, const text::TFormatSettings& fs);

// The statement an expression text begins with, or TTagKind::Field.
TTagKind StatementKind(std::string_view expression);
