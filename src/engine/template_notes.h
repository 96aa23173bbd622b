#pragma once
// Slips of a template's author that merge without an error but not as the
// author meant, found by the template check: a tag typed in a field's result
// (a hyperlink's text), which the template reader copies without looking at
// it; IF, ELSIF or SCAN without the parenthesis of its condition or alias;
// ";" between a function's arguments, where the language has ","; a SCAN
// whose ENDSCAN cuts a table (found by the check from the scan blocks of its
// compile pass). Each note carries the tag's position and the text around it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TTemplateNoteKind {
    TagInFieldResult,
    StatementWithoutParentheses,
    SemicolonBetweenArguments,
    ScanCutsTable,
};

struct TTemplateNote {
    TTemplateNoteKind Kind = TTemplateNoteKind::TagInFieldResult;
    std::int32_t Position = 0;     // template position of the tag's opening delimiter
    std::int32_t EndPosition = 0;  // a scan that cuts a table: the position of its ENDSCAN
    std::string Tag;               // the tag as it reads in the document: \ + its text + \ (Windows-1252)
    std::string Word;              // a statement without parentheses: IF, ELSIF or SCAN
    std::string Context;           // the text around the tag, the tag included (Windows-1252)
};

// The notes on the tags of a template (every kind but ScanCutsTable), from a
// pass of the template reader of its own, in the order of the template.
std::vector<TTemplateNote> FindTagNotes(const std::string& rtf);

// The text of RTF as a reader sees it: control words and groups dropped
// (paragraph, cell and line marks and tabs read as one blank), the escaped
// characters and \'xx written as their characters, ignorable destinations
// {\*...} left out.
std::string VisibleText(std::string_view rtf);

// The text around the tag at [tagStart, tagEnd) of the template (1-based
// positions): some visible text before it, the tag as tagText, some after.
std::string TagContext(const std::string& rtf, std::int32_t tagStart, std::int32_t tagEnd, const std::string& tagText);
