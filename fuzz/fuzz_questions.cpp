// Fuzz target: the question markup of a template (_MANIF.INPUT) as the
// options dialog reads and edits it (production::TOptDocText): parsing the
// anchors, reading, setting and replacing every answer, toggling, the date
// check and the label's lines.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "production/questions.h"
#include "text/errors.h"
#include "text/format_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    if (production::DecodeEntities(production::EncodeEntities(input)) != input)
        fuzz::Fail("decoding an encoded text does not give it back");

    production::TOptDocText text(input);
    const text::TFormatSettings fs = text::TFormatSettings::Italian();
    (void)text.Count();
    (void)text.Lines();
    (void)text.FirstInvalidDate(fs);
    for (int i = 0; i < text.QuestionCount(); ++i) {
        const production::TQuestion& q = text.Question(i);
        if (q.ContentStart + q.ContentLength > text.Text().size())
            fuzz::Fail("a question's answer lies outside the text");
        if (text.IndexOf(q.Name) < 0 && !q.Name.empty())
            fuzz::Fail("a question is not found by its own name", q.Name);
        (void)text.RawAnswer(i);
        (void)text.DisplayAnswer(i);
        (void)text.EditorText(i);
        (void)text.Choices(i);
        const std::string toggled = text.ToggledAnswer(i);
        const std::string answer = text.Answer(i);
        // An answer runs to the next "</", so in a broken text it may hold
        // the anchors after it, and setting it removes those questions.
        text.SetAnswer(i, toggled);
        if (text.QuestionCount() <= i)
            break;
        text.ReplaceAnswer(i, answer + "<&>");
        if (text.QuestionCount() <= i)
            break;
    }
    (void)text.Lines();
    (void)text.FirstInvalidDate(fs);
    return 0;
}
