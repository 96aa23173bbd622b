// Question markup that once broke the options dialog's text (found by
// fuzzing), replayed as the dialog and the remembered answers edit it.
#include <gtest/gtest.h>

#include <string>

#include "production/questions.h"

using production::TOptDocText;

namespace {

struct OpenTagCase {
    const char* name;
    std::string text;
};

} // namespace

// An anchor whose opening tag has no ">" has no answer in the text: the rest
// of the text is its tag. Setting its answer wrote it at the end, that is
// into the tag's attributes, so a TOGGLE took its own answer into its choices
// and every click doubled the text (twenty clicks: tens of megabytes).
TEST(QuestionsFuzzRegressions, AnchorWithoutClosedTagKeepsTheText)
{
    const OpenTagCase cases[] = {
        {"toggle, choices to the end", "Aperto: <A href=\"T\" class=\"TOGGLE\" props=\"si|no"},
        {"toggle, quote closed", "<A href=\"T\" class=\"TOGGLE\" props=\"si|no\""},
        {"several open anchors", "<A href=\"A\" class=\"TOGGLE\" props=\"x|y <A href=\"B\" class=\"EDIT\" props=\"p|q"},
        {"no opening <", "href=\"N\" class=\"TOGGLE\" props=\"1|2"},
    };
    for (const OpenTagCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOptDocText doc(c.text);
        ASSERT_GE(doc.QuestionCount(), 1);
        for (int click = 0; click < 20; ++click)
            for (int i = 0; i < doc.QuestionCount(); ++i) {
                EXPECT_FALSE(doc.Question(i).TagClosed);
                doc.SetAnswer(i, doc.ToggledAnswer(i));
                doc.ReplaceAnswer(i, "ricordata");
            }
        EXPECT_EQ(doc.Text(), c.text);
    }
}

// The same question with its tag closed still toggles and takes the
// remembered answer.
TEST(QuestionsFuzzRegressions, ClosedTagStillTakesAnswers)
{
    TOptDocText doc("<A href=\"T\" class=\"TOGGLE\" props=\"si|no\">si</A> <A href=\"E\" class=\"EDIT\">x</A>");
    ASSERT_EQ(doc.QuestionCount(), 2);
    EXPECT_TRUE(doc.Question(0).TagClosed);
    doc.SetAnswer(0, doc.ToggledAnswer(0));
    EXPECT_EQ(doc.Answer(0), "no");
    doc.SetAnswer(0, doc.ToggledAnswer(0));
    EXPECT_EQ(doc.Answer(0), "si");
    doc.ReplaceAnswer(1, "a<b");
    EXPECT_EQ(doc.Answer(1), "a<b");
    EXPECT_EQ(doc.Text(), "<A href=\"T\" class=\"TOGGLE\" props=\"si|no\">si</A> <A href=\"E\" class=\"EDIT\">a&lt;b</A>");
}
