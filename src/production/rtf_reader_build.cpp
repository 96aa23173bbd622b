// The RTF reader, second phase: building the QTextDocument from the model
// the parse phase collected (block and character formats, tab stops, lists,
// tables with their borders and merged cells).
#include "production/rtf_reader_internal.h"

namespace production::rtf_reader_detail {

// ---------------------------------------------------------------------------
// Building the document

QColor RtfParser::colour(int index) const
{
    if (index <= 0 || index >= int(m_colours.size()))
        return QColor();
    return m_colours[index];
}

QString RtfParser::fontName(int index) const
{
    auto it = m_fonts.find(index);
    if (it == m_fonts.end() && m_defaultFont >= 0)
        it = m_fonts.find(m_defaultFont);
    if (it == m_fonts.end())
        it = m_fonts.find(0);
    if (it == m_fonts.end())
        return QString();
    if (it->second.name.isEmpty())
        return decodeCp1252(it->second.nameBytes).trimmed();
    return it->second.name;
}

QTextBlockFormat RtfParser::blockFormat(const ParaProps& p) const
{
    QTextBlockFormat f;
    switch (p.align) {
    case 1: f.setAlignment(Qt::AlignHCenter); break;
    case 2: f.setAlignment(Qt::AlignRight); break;
    case 3: f.setAlignment(Qt::AlignJustify); break;
    default: f.setAlignment(Qt::AlignLeft); break;
    }
    if (p.li)
        f.setLeftMargin(u(p.li));
    if (p.ri)
        f.setRightMargin(u(p.ri));
    if (p.fi)
        f.setTextIndent(u(p.fi));
    if (p.sb)
        f.setTopMargin(u(p.sb));
    if (p.sa)
        f.setBottomMargin(u(p.sa));
    if (p.sl > 0 && p.slmult && p.sl != 240)
        f.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    else if (p.sl > 0)
        f.setLineHeight(u(p.sl), QTextBlockFormat::MinimumHeight);
    else if (p.sl < 0)
        f.setLineHeight(u(-p.sl), QTextBlockFormat::FixedHeight);
    // A first line that hangs out to the left tabs on to the left indent.
    std::optional<double> hanging;
    if (p.fi < 0)
        hanging = u(p.li);
    placeTabs(f, p.tabs, u(p.li + p.fi), hanging);
    if (p.keep)
        f.setNonBreakableLines(true);
    const QColor shade = colour(p.shading);
    if (shade.isValid())
        f.setBackground(shade);
    return f;
}

// RTF measures tab stops from the margin (the cell's edge in a table); Qt
// from where the paragraph's first line starts, after its left and
// first-line indents: `origin`, in layout units from the margin. A stop
// that lies before the origin is kept (Qt never tabs to it) so that the
// writer gives it back. `hanging`, when set, is the left indent of a
// paragraph whose first line hangs: a stop of that first line unless an
// explicit stop is already there. Qt has one list of positions for all lines
// of a paragraph: where the first line is indented differently from the
// rest, the later lines (after a line break) see the stops shifted by the
// first-line indent.
void RtfParser::placeTabs(QTextBlockFormat& f, const std::vector<TabStop>& stops, double origin,
                          std::optional<double> hanging) const
{
    f.clearProperty(kHangingIndentTab);
    QList<QTextOption::Tab> tabs;
    for (const TabStop& t : stops) {
        QTextOption::TabType type = QTextOption::LeftTab;
        if (t.type == 1)
            type = QTextOption::CenterTab;
        else if (t.type == 2)
            type = QTextOption::RightTab;
        else if (t.type == 3)
            type = QTextOption::DelimiterTab;
        tabs.append(QTextOption::Tab(u(t.position) - origin, type, t.type == 3 ? QChar(',') : QChar()));
    }
    if (hanging) {
        const double at = *hanging - origin;
        const bool taken = std::any_of(tabs.begin(), tabs.end(),
                                       [&](const QTextOption::Tab& t) { return std::abs(t.position - at) < u(1); });
        if (at > 0 && !taken) {
            tabs.append(QTextOption::Tab(at, QTextOption::LeftTab));
            f.setProperty(kHangingIndentTab, at);
        }
    }
    std::sort(tabs.begin(), tabs.end(),
              [](const QTextOption::Tab& a, const QTextOption::Tab& b) { return a.position < b.position; });
    if (tabs.isEmpty())
        f.clearProperty(QTextFormat::TabPositions);
    else
        f.setTabPositions(tabs);
}

// A cell's left (or right) padding in twips: its own where it gives one,
// else its row's, else the row's \trgaph.
int RtfParser::cellPadding(const RowDef& row, const CellDef& cell, bool left)
{
    const Padding& own = left ? cell.padLeft : cell.padRight;
    const Padding& ofRow = left ? row.padLeft : row.padRight;
    if (own.given())
        return own.value;
    if (ofRow.given())
        return ofRow.value;
    return row.gap;
}

// A picture's size (twips) made to fit the page's text, its proportions
// kept: no picture is wider or taller than the page's text (a picture
// claiming 2147483647 twips would otherwise make the layout overflow).
QSizeF RtfParser::fitToText(QSizeF twips) const
{
    double w = twips.width(), h = twips.height();
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return QSizeF(15, 15);
    const double k = std::min({1.0, m_pageTextWidth / w, m_textHeight / h});
    return QSizeF(std::max(w * k, 1.0), std::max(h * k, 1.0));
}

// How often a word longer than a line gets a break opportunity: often
// enough that its lines nearly fill the text's width, seldom enough that
// the text grows by an eighth only.
constexpr qsizetype kWordBreakEvery = 8;

// The stretches of a paragraph's text (offsets into its runs' text one
// after the other) without a blank that are longer than any line of the
// text can hold: the text's width over a narrow glyph (0.15 em) of the
// paragraph's smallest font. None in a paragraph that has a U+200B of its
// own (the writer drops the added ones by that character).
std::vector<std::pair<qsizetype, qsizetype>> RtfParser::longStretches(const std::vector<Run>& runs) const
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    double smallest = 1e9;
    qsizetype total = 0;
    for (const Run& r : runs) {
        total += r.text.size();
        if (r.picture < 0 && r.text.contains(QChar(0x200B)))
            return out;
        const double pt = r.format.fontPointSize();
        smallest = std::min(smallest, pt > 0 ? pt : 12.0);
    }
    const double limit = std::ceil(m_textWidth / (std::max(1.0, smallest) * 20 * 0.15));
    if (total <= limit)
        return out;
    qsizetype offset = 0, start = -1;
    auto close = [&](qsizetype end) {
        if (start >= 0 && end - start > limit)
            out.emplace_back(start, end);
        start = -1;
    };
    for (const Run& r : runs) {
        if (r.picture >= 0) {
            close(offset);
            offset += r.text.size();
            continue;
        }
        for (qsizetype i = 0; i < r.text.size(); ++i) {
            if (r.text[i].isSpace())
                close(offset + i);
            else if (start < 0)
                start = offset + i;
        }
        offset += r.text.size();
    }
    close(offset);
    return out;
}

void RtfParser::build()
{
    m_doc.clear();
    m_doc.setUndoRedoEnabled(false);
    const PageSetup page = PageSetupFrom(m_result.pageAttributes);
    ApplyPageSetup(m_doc, page);
    m_textWidth = std::max(15.0, double(page.paperWidth) - page.marginLeft - page.marginRight);
    m_textHeight = std::max(15.0, double(page.paperHeight) - page.marginTop - page.marginBottom);
    m_pageTextWidth = m_textWidth;
    // A list level's room for its number: 600 twips (Qt's 40 pixels on a
    // 96-dpi screen) at whatever resolution the text is laid out.
    m_doc.setIndentWidth(u(600));
    // The document's own font: the RTF's default font, 12 points (RTF's
    // default size); text without a font of its own is written in it.
    QFont base = m_doc.defaultFont();
    const QString family = fontName(m_defaultFont);
    base.setFamilies(QStringList{family.isEmpty() ? m_defaultFamily : family});
    base.setPointSizeF(12);
    m_doc.setDefaultFont(base);
    QTextCursor cursor(&m_doc);
    cursor.beginEditBlock();
    Fresh fresh = Fresh::Block;
    buildItems(cursor, m_body, fresh, 0);
    cursor.endEditBlock();
    buildParts();
    m_doc.setUndoRedoEnabled(true);
    m_doc.setModified(false);
    m_result.loaded = m_sawHeader && (!m_result.damaged || m_anything || !m_body.empty());
}

void RtfParser::buildParts()
{
    ClearPageParts(m_doc);
    bool any = !m_notes.empty();
    for (int i = 0; i < SlotCount; ++i)
        any = any || m_hasHeader[i] || m_hasFooter[i];
    if (!any)
        return;
    PageParts& parts = EnsurePageParts(m_doc);
    parts.titlePage = m_titlePage;
    parts.facingPages = m_facingPages;
    parts.noteRule = m_noteRule;
    parts.headerY = m_headerY;
    parts.footerY = m_footerY;
    auto make = [&](const std::vector<Item>& items) {
        QTextDocument* part = parts.NewPart();
        QTextCursor cursor(part);
        Fresh fresh = Fresh::Block;
        buildItems(cursor, items, fresh, 0);
        part->setModified(false);
        return part;
    };
    for (int i = 0; i < SlotCount; ++i) {
        if (m_hasHeader[i])
            parts.header[i] = make(m_headers[i]);
        if (m_hasFooter[i])
            parts.footer[i] = make(m_footers[i]);
    }
    for (const std::vector<Item>& note : m_notes)
        parts.notes.push_back(make(note));
    if (!m_notes.empty())
        RegisterFootnoteMarks(m_doc);
    // The body's margins with the parts in place.
    ApplyPageSetup(m_doc, PageSetupFrom(m_result.pageAttributes));
}

void RtfParser::buildItems(QTextCursor& cursor, const std::vector<Item>& items, Fresh& fresh, int depth)
{
    buildItemList(cursor, items, fresh, depth);
    if (!items.empty() && items.back().table && fresh == Fresh::Block) {
        // The block Qt keeps after a table that ends the container: it has
        // the plain format the writer gives it.
        CharProps plain;
        plain.font = m_defaultFont;
        cursor.setBlockCharFormat(charFormat(plain, QString()));
    }
}

namespace {

// A level's number in its list's numbering style (1, i, I, a, A).
QString LevelNumber(int nfc, int n)
{
    switch (nfc) {
    case 1: case 2: {
        static const std::pair<int, const char*> roman[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                            {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                            {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"},
                                                            {1, "i"}};
        QString r;
        for (int v = std::clamp(n, 1, 3999); const auto& [value, digits] : roman)
            for (; v >= value; v -= value)
                r += QLatin1String(digits);
        return nfc == 1 ? r.toUpper() : r;
    }
    case 3: case 4: {
        QString r;
        for (int v = std::max(1, n); v > 0; v = (v - 1) / 26)
            r.prepend(QChar(char16_t((nfc == 3 ? 'A' : 'a') + (v - 1) % 26)));
        return r;
    }
    default: return QString::number(n);
    }
}

} // namespace

// The text around a level's own number as the list table's \leveltext gives
// it: the numbers of the levels above (their current counts) and the
// punctuation before it become the list's prefix, what follows its suffix.
// A level text without its own number leaves the list's default ("1.").
void RtfParser::numberAround(QTextListFormat& format, const std::vector<ListLevelDef>& levels, int level,
                             const std::function<int(int)>& countOf)
{
    if (level < 0 || level >= int(levels.size()))
        return;
    QString text = levels[size_t(level)].text;
    if (text.isEmpty())
        return;
    // The first character is the text's length.
    const int length = text.at(0).unicode();
    text = length > 0 && length < text.size() ? text.mid(1, length) : text.mid(1).section(QLatin1Char(';'), 0, 0);
    const qsizetype own = text.indexOf(QChar(char16_t(level)));
    if (own < 0)
        return;
    auto expand = [&](const QString& part) {
        QString out;
        for (const QChar c : part) {
            const int k = c.unicode();
            if (k < 9) {
                if (k < level && k < int(levels.size()))
                    out += LevelNumber(levels[size_t(k)].nfc, countOf(k));
            } else {
                out += c;
            }
        }
        return out;
    };
    format.setNumberPrefix(expand(text.left(own)));
    format.setNumberSuffix(expand(text.mid(own + 1)));
}

void RtfParser::buildItemList(QTextCursor& cursor, const std::vector<Item>& items, Fresh& fresh, int depth)
{
    std::map<std::pair<int, int>, QTextList*> lists;
    int spaceAbove = 0; // the space after of the paragraph just above, in twips
    for (const Item& item : items) {
        if (item.table) {
            buildTable(cursor, *item.table, fresh, depth);
            spaceAbove = 0;
            continue;
        }
        if (!item.para)
            continue;
        const Para& p = *item.para;
        buildParagraph(cursor, p, fresh);
        // The space between two paragraphs is the one's space after and the
        // other's space before together (Qt would take the larger only); not
        // across a page break, where the page's top starts afresh.
        if (spaceAbove > 0 && p.props.sb > 0 && !p.pageBreakBefore) {
            QTextBlockFormat spaced = cursor.block().blockFormat();
            spaced.setTopMargin(spaced.topMargin() + u(spaceAbove));
            spaced.setProperty(kSpaceAddedBefore, u(spaceAbove));
            cursor.setBlockFormat(spaced);
        }
        spaceAbove = p.props.sa;

        // Lists: \ls (with the list table), else old-style \pn numbering.
        int style = 0;
        int key = 0;
        const std::vector<ListLevelDef>* levels = nullptr;
        if (p.props.ls != 0) {
            const auto o = m_overrides.find(p.props.ls);
            if (o != m_overrides.end()) {
                const auto l = m_lists.find(o->second);
                if (l != m_lists.end() && !l->second.empty()) {
                    levels = &l->second;
                    const ListLevelDef& lv = l->second[std::min<size_t>(p.props.ilvl, l->second.size() - 1)];
                    if (!lv.none) {
                        switch (lv.nfc) {
                        case 1: style = QTextListFormat::ListUpperRoman; break;
                        case 2: style = QTextListFormat::ListLowerRoman; break;
                        case 3: style = QTextListFormat::ListUpperAlpha; break;
                        case 4: style = QTextListFormat::ListLowerAlpha; break;
                        case 23: {
                            static const int bullets[3] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                           QTextListFormat::ListSquare};
                            style = bullets[p.props.ilvl % 3];
                            break;
                        }
                        default: style = QTextListFormat::ListDecimal; break;
                        }
                    }
                }
            }
            key = p.props.ls;
        } else if (p.props.pnKind != 0) {
            style = p.props.pnKind;
            key = -1000 - p.props.pnKind;
        }
        QTextBlock block = cursor.block();
        if (style != 0) {
            for (auto it = lists.begin(); it != lists.end();) {
                if (it->first.first == key && it->first.second > p.props.ilvl)
                    it = lists.erase(it); // a deeper level starts again after this item
                else
                    ++it;
            }
            const std::pair<int, int> k{key, p.props.ilvl};
            QTextBlockFormat bf = block.blockFormat();
            const double indentWidth = cursor.document()->indentWidth();
            const int indent = p.props.ilvl + 1;
            int li = p.props.li;
            if (levels && p.props.li == 0 && p.props.fi == 0)
                li = (*levels)[std::min<size_t>(p.props.ilvl, levels->size() - 1)].li;
            bf.setLeftMargin(std::max(0.0, u(li) - indent * indentWidth));
            bf.setTextIndent(0);
            // the list's number stands in the hanging first line: the text
            // starts at the left indent, and so do the tab positions
            placeTabs(bf, p.props.tabs, bf.leftMargin() + indent * indentWidth, std::nullopt);
            cursor.setBlockFormat(bf);
            auto found = lists.find(k);
            if (found != lists.end() && found->second) {
                found->second->add(cursor.block());
            } else {
                QTextListFormat lf;
                lf.setStyle(QTextListFormat::Style(style));
                lf.setIndent(indent);
                if (levels && style != QTextListFormat::ListDisc && style != QTextListFormat::ListCircle
                    && style != QTextListFormat::ListSquare)
                    numberAround(lf, *levels, p.props.ilvl, [&](int level) {
                        const auto parent = lists.find({key, level});
                        return parent != lists.end() && parent->second ? parent->second->count() : 1;
                    });
                lists[k] = cursor.createList(lf);
            }
        } else {
            if (key == 0) {
                // old-style numbering restarts after a paragraph outside it
                for (auto it = lists.begin(); it != lists.end();)
                    it = it->first.first <= -1000 ? lists.erase(it) : std::next(it);
            }
        }
    }
}

void RtfParser::buildParagraph(QTextCursor& cursor, const Para& p, Fresh& fresh)
{
    QTextBlockFormat bf = blockFormat(p.props);
    if (p.pageBreakBefore)
        bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (fresh != Fresh::Used) {
        cursor.setBlockFormat(bf);
        if (fresh == Fresh::CellStart) {
            // The first block of a table cell carries the cell's own format
            // (spans, shading) as its character format: add to it, keep them.
            QTextCharFormat mark = p.markFormat;
            mark.clearProperty(QTextFormat::BackgroundBrush);
            cursor.mergeBlockCharFormat(mark);
        } else {
            cursor.setBlockCharFormat(p.markFormat);
        }
        fresh = Fresh::Used;
    } else {
        cursor.insertBlock(bf, p.markFormat);
    }
    bool list = p.props.ls != 0 || p.props.pnKind != 0;
    if (list && p.props.ls != 0) {
        const auto o = m_overrides.find(p.props.ls);
        list = o != m_overrides.end() && m_lists.count(o->second) != 0;
    }
    if (!list) {
        // No list to draw the number: the number's text stays as written.
        for (const Run& r : p.listText)
            cursor.insertText(r.text, r.format);
    }
    // Stretches without a blank longer than a line can be: a break
    // opportunity after every kWordBreakEvery characters (Qt would otherwise
    // measure the rest of the word again for every line it breaks off; so a
    // line of such a word ends at most a few characters before the margin).
    const std::vector<std::pair<qsizetype, qsizetype>> longWords = longStretches(p.runs);
    if (!longWords.empty()) {
        QTextBlockFormat marked = cursor.blockFormat();
        marked.setProperty(kAddedWordBreaks, true);
        cursor.setBlockFormat(marked);
    }
    qsizetype offset = 0;
    size_t nextLong = 0;
    for (const Run& r : p.runs) {
        const qsizetype runStart = offset;
        offset += r.text.size();
        if (r.note == kMarkPending)
            continue; // a mark whose note never came
        if (r.note >= 0) {
            QTextCharFormat mark = r.format;
            mark.setObjectType(kFootnoteObject);
            mark.clearProperty(QTextFormat::TextVerticalAlignment); // the mark raises itself
            mark.setProperty(kFootnoteIndex, r.note);
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), mark);
            continue;
        }
        if (r.picture < 0 && nextLong < longWords.size() && longWords[nextLong].first < offset) {
            QString text;
            text.reserve(r.text.size() * 2);
            for (qsizetype i = 0; i < r.text.size(); ++i) {
                const qsizetype at = runStart + i;
                while (nextLong < longWords.size() && longWords[nextLong].second <= at)
                    ++nextLong;
                text += r.text[i];
                if (nextLong < longWords.size() && at >= longWords[nextLong].first
                    && at + 1 < longWords[nextLong].second && (at + 1 - longWords[nextLong].first) % kWordBreakEvery == 0
                    && !r.text[i].isHighSurrogate()
                    && !(i + 1 < r.text.size() && r.text[i + 1].isMark()))
                    text += QChar(0x200B);
            }
            cursor.insertText(text, r.format);
            continue;
        }
        if (r.picture >= 0) {
            const Picture& pic = m_pictures[r.picture];
            const QString name = QStringLiteral("rtf-picture-%1").arg(r.picture);
            cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), pic.decoded.image);
            QTextImageFormat img;
            img.merge(r.format);
            img.setName(name);
            const QSizeF size = fitToText(pic.sizeTwips);
            img.setWidth(u(size.width()));
            img.setHeight(u(size.height()));
            cursor.insertImage(img);
            m_anything = true;
        } else {
            cursor.insertText(r.text, r.format);
        }
    }
}

void RtfParser::buildTable(QTextCursor& cursor, const Table& t, Fresh& fresh, int depth)
{
    if (depth > 12) {
        // Deeper nesting than anyone writes: keep the text, lose the grid.
        for (const Row& row : t.rows)
            for (const Cell& cell : row.cells)
                buildItems(cursor, cell.items, fresh, depth);
        return;
    }
    // Each row's cells as [left, right) boundaries in twips, from the left
    // edge of the text the table stands in. \cellx are the cells' right
    // boundaries; a row's first cell begins at \trleft. A row aligned left
    // stands its row padding (\trpaddl, else \trgaph) further left, so that
    // a cell without a padding of its own has its text at \trleft, as
    // LibreOffice lays out RTF tables (a table inside a cell is not moved).
    struct Span {
        int left, right;
        const Cell* cell;
        CellDef def;
    };
    std::vector<std::vector<Span>> rows;
    std::vector<int> edges;
    static const Cell emptyCell;
    for (const Row& row : t.rows) {
        std::vector<Span> spans;
        int left = row.def.left;
        const size_t count = std::max(row.cells.size(), row.def.cells.size());
        for (size_t i = 0; i < count; ++i) {
            CellDef def;
            if (i < row.def.cells.size())
                def = row.def.cells[i];
            else
                def.right = (spans.empty() ? left : spans.back().right) + 1440;
            int right = std::max(def.right, left + 15);
            const Cell* cell = i < row.cells.size() ? &row.cells[i] : &emptyCell;
            if (def.hmerge == 2 && !spans.empty()) {
                spans.back().right = right; // merged with the cell before
            } else {
                spans.push_back(Span{left, right, cell, def});
            }
            left = right;
        }
        if (row.def.align == 0 && !spans.empty() && depth == 0) {
            const int shift = cellPadding(row.def, CellDef{}, true); // the row's own, not a cell's
            for (Span& s : spans) {
                s.left -= shift;
                s.right -= shift;
            }
        }
        // The row's borders stand for cells that give none of their own.
        for (size_t i = 0; i < spans.size(); ++i) {
            BorderDef* b = spans[i].def.borders;
            const BorderDef* rb = row.def.rowBorders;
            if (!b[0].set) b[0] = rb[0].set ? rb[0] : rb[4];
            if (!b[2].set) b[2] = rb[2].set ? rb[2] : rb[4];
            if (!b[1].set) b[1] = i == 0 ? rb[1] : rb[5];
            if (!b[3].set) b[3] = i + 1 == spans.size() ? rb[3] : rb[5];
        }
        for (const Span& s : spans) {
            edges.push_back(s.left);
            edges.push_back(s.right);
        }
        rows.push_back(std::move(spans));
    }
    std::sort(edges.begin(), edges.end());
    // Boundaries closer than a quarter millimetre are one.
    std::vector<int> grid;
    for (int e : edges)
        if (grid.empty() || e - grid.back() > 15)
            grid.push_back(e);
    if (grid.size() < 2 || rows.empty())
        return;
    if (grid.size() > 64)
        grid.resize(64);
    auto column = [&](int edge) {
        size_t best = 0;
        for (size_t i = 1; i < grid.size(); ++i)
            if (std::abs(grid[i] - edge) < std::abs(grid[best] - edge))
                best = i;
        return int(best);
    };
    const int nCols = int(grid.size()) - 1;
    const int nRows = int(rows.size());

    QTextTableFormat tf;
    tf.setCellSpacing(0);
    tf.setCellPadding(0);
    tf.setBorder(0);
    tf.setBorderCollapse(true);
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_None);
    QList<QTextLength> widths;
    for (int i = 0; i < nCols; ++i)
        widths.append(QTextLength(QTextLength::FixedLength, u(grid[i + 1] - grid[i])));
    tf.setColumnWidthConstraints(widths);
    // The table stands where its first row puts it: aligned left at its
    // first boundary, centred or aligned right in the width of the text it
    // stands in (wider than that, it reaches into the margins). Qt is given
    // the place as the table's left margin: its own centring and right
    // alignment measure from the page's left edge, not from the margin.
    const RowDef& first = t.rows.front().def;
    const double width = double(grid.back()) - grid.front();
    double place = grid.front();
    if (first.align == 1)
        place = (m_textWidth - width) / 2;
    else if (first.align == 2)
        place = m_textWidth - width;
    tf.setAlignment(Qt::AlignLeft);
    tf.setProperty(kTableRowAlignment, first.align);
    tf.setLeftMargin(u(place));

    if (fresh != Fresh::Used) {
        // Qt keeps a block before a table that starts a document or a cell;
        // make it take no room, and mark it so the writer leaves it out.
        QTextBlockFormat holder;
        holder.setProperty(kTablePlaceholder, true);
        holder.setLineHeight(0.01, QTextBlockFormat::FixedHeight);
        holder.setTopMargin(0);
        holder.setBottomMargin(0);
        cursor.setBlockFormat(holder);
        QTextCharFormat tiny;
        tiny.setFontPointSize(1);
        if (fresh == Fresh::CellStart)
            cursor.mergeBlockCharFormat(tiny);
        else
            cursor.setBlockCharFormat(tiny);
    }
    QTextTable* table = cursor.insertTable(nRows, nCols, tf);

    // Merges first (so covered cells are gone), then content.
    struct Placed {
        int row, col, rows, cols;
        const Span* span;
    };
    std::vector<Placed> placed;
    std::vector<std::vector<bool>> covered(nRows, std::vector<bool>(nCols, false));
    for (int r = 0; r < nRows; ++r) {
        for (const Span& s : rows[r]) {
            const int c0 = column(s.left);
            const int c1 = std::max(c0 + 1, column(s.right));
            if (c0 >= nCols || covered[r][c0])
                continue;
            int span = 1;
            if (s.def.vmerge == 1) {
                for (int k = r + 1; k < nRows; ++k) {
                    bool continues = false;
                    for (const Span& below : rows[k])
                        if (below.def.vmerge == 2 && column(below.left) == c0)
                            continues = true;
                    if (!continues)
                        break;
                    ++span;
                }
            }
            const int cols = std::min(c1, nCols) - c0;
            bool free = true;
            for (int rr = r; rr < r + span; ++rr)
                for (int cc = c0; cc < c0 + cols; ++cc)
                    if (covered[rr][cc])
                        free = false;
            if (!free)
                continue;
            for (int rr = r; rr < r + span; ++rr)
                for (int cc = c0; cc < c0 + cols; ++cc)
                    covered[rr][cc] = true;
            if (span > 1 || cols > 1)
                table->mergeCells(r, c0, span, cols);
            placed.push_back(Placed{r, c0, span, cols, &s});
        }
    }
    for (const Placed& pl : placed) {
        QTextTableCell cell = table->cellAt(pl.row, pl.col);
        const CellDef& def = pl.span->def;
        const RowDef& rd = t.rows[pl.row].def;
        QTextTableCellFormat cf = cell.format().toTableCellFormat();
        const int padLeft = cellPadding(rd, def, true);
        const int padRight = cellPadding(rd, def, false);
        cf.setLeftPadding(u(padLeft));
        cf.setRightPadding(u(padRight));
        // Qt lays out a cell without the space before its first paragraph
        // and after its last one; RTF makes the row taller by them. The
        // cell's padding makes that room (the paragraphs keep their spacing
        // for the editor and the writer).
        const std::vector<Item>& items = pl.span->cell->items;
        const bool firstIsPara = !items.empty() && items.front().para && !items.front().table;
        const bool lastIsPara = !items.empty() && items.back().para && !items.back().table;
        cf.setTopPadding(firstIsPara ? u(items.front().para->props.sb) : 0);
        cf.setBottomPadding(lastIsPara ? u(items.back().para->props.sa) : 0);
        QColor bg = colour(def.background);
        if (!bg.isValid() && def.shadingPercent > 0) {
            const QColor fg = colour(def.patternColour).isValid() ? colour(def.patternColour) : QColor(Qt::black);
            const double k = def.shadingPercent / 10000.0;
            bg = QColor(int(255 + (fg.red() - 255) * k), int(255 + (fg.green() - 255) * k),
                        int(255 + (fg.blue() - 255) * k));
        }
        if (bg.isValid())
            cf.setBackground(bg);
        if (def.valign == 1)
            cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        else if (def.valign == 2)
            cf.setVerticalAlignment(QTextCharFormat::AlignBottom);
        for (int side = 0; side < 4; ++side) {
            const BorderDef& b = def.borders[side];
            if (!b.set || b.style == 0)
                continue;
            const double w = std::max(u(b.width), 0.5);
            const QColor colourOf = colour(b.colour).isValid() ? colour(b.colour) : QColor(Qt::black);
            QTextFrameFormat::BorderStyle style = QTextFrameFormat::BorderStyle_Solid;
            if (b.style == 2)
                style = QTextFrameFormat::BorderStyle_Double;
            else if (b.style == 3)
                style = QTextFrameFormat::BorderStyle_Dotted;
            else if (b.style == 4)
                style = QTextFrameFormat::BorderStyle_Dashed;
            switch (side) {
            case 0: cf.setTopBorder(w); cf.setTopBorderBrush(colourOf); cf.setTopBorderStyle(style); break;
            case 1: cf.setLeftBorder(w); cf.setLeftBorderBrush(colourOf); cf.setLeftBorderStyle(style); break;
            case 2: cf.setBottomBorder(w); cf.setBottomBorderBrush(colourOf); cf.setBottomBorderStyle(style); break;
            default: cf.setRightBorder(w); cf.setRightBorderBrush(colourOf); cf.setRightBorderStyle(style); break;
            }
        }
        cell.setFormat(cf);
        QTextCursor inCell = cell.firstCursorPosition();
        Fresh cellFresh = Fresh::CellStart;
        if (pl.span->cell->items.empty()) {
            // an empty cell: its paragraph mark in the plain format
            CharProps plain;
            plain.font = m_defaultFont;
            QTextCharFormat mark = charFormat(plain, QString());
            mark.clearProperty(QTextFormat::BackgroundBrush);
            inCell.mergeBlockCharFormat(mark);
        }
        // A table inside the cell stands in the cell's text width.
        const double outer = m_textWidth;
        const int right = grid[size_t(std::min(pl.col + pl.cols, nCols))];
        m_textWidth = std::max(15.0, double(right - grid[size_t(pl.col)]) - padLeft - padRight);
        buildItems(inCell, pl.span->cell->items, cellFresh, depth + 1);
        m_textWidth = outer;
    }
    // Grid places no cell of the row reached (short rows): the row's padding.
    for (int r = 0; r < nRows; ++r)
        for (int c = 0; c < nCols; ++c) {
            if (covered[r][c])
                continue;
            QTextTableCell cell = table->cellAt(r, c);
            QTextTableCellFormat cf = cell.format().toTableCellFormat();
            cf.setLeftPadding(u(t.rows[r].def.gap));
            cf.setRightPadding(u(t.rows[r].def.gap));
            cf.setTopPadding(0);
            cf.setBottomPadding(0);
            cell.setFormat(cf);
            CharProps plain;
            plain.font = m_defaultFont;
            QTextCursor inCell = cell.firstCursorPosition();
            inCell.mergeBlockCharFormat(charFormat(plain, QString()));
        }
    m_anything = true;
    cursor.setPosition(table->lastPosition() + 1);
    fresh = Fresh::Block;
}

} // namespace production::rtf_reader_detail
