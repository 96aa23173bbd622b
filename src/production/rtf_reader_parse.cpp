// The RTF reader, first phase: reading the RTF into the model of
// rtf_reader_internal.h (groups, control words, text in its code page,
// pictures, paragraphs, rows and cells); and the reader's entry points.
#include "production/rtf_reader_internal.h"
#include "text/conversions.h"
#include "production/rtf_code_pages.h"

namespace production {
namespace rtf_reader_detail {

// ---------------------------------------------------------------------------
// Windows-1252 without Qt's codec, so every byte maps (the five undefined
// bytes to the C1 controls of the same number, as the text layer does).

const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes 0x80 to 0x9F go through the table; the rest have the same number in Unicode. So 0x80 takes
// entry 0 and gives U+20AC, while 0xE9 gives U+00E9. The result has one character per byte and
// decoding cannot fail, which is why flushBytes falls back on it when it has no decoder for a code
// page.
QString decodeCp1252(const QByteArray& bytes)
{
    QString s;
    s.reserve(bytes.size());
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        s.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return s;
}

// Charset 1 and numbers not listed take the document's own code page, so 204 gives 1251 but an
// unknown charset gives whatever \ansicpg set. The 42 for charset 2 is not a codec number:
// flushBytes sends it to decodeSymbol.
int codePageOfCharset(int charset, int ansiCodePage)
{
    switch (charset) {
    case 0: return 1252;
    case 1: return ansiCodePage;
    case 2: return 42; // symbol
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return ansiCodePage;
    }
}

// A null result means there is no codec name for the page, and flushBytes then decodes the bytes
// as Windows-1252. Pages 1252, 42 and 43 are absent because flushBytes handles them before it asks
// here.
const char* codecName(int codePage)
{
    switch (codePage) {
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 65001: return "UTF-8";
    default: return nullptr;
    }
}

// The few symbol-font characters that matter in documents: list bullets.
QString decodeSymbol(const QByteArray& bytes, bool wingdings)
{
    // The same byte can mean different things in the two kinds of font: 0xA7 becomes U+25AA in
    // Wingdings but stays U+00A7 otherwise, and 0xB7 is a bullet only outside Wingdings. Bytes
    // without an entry fall through to the Windows-1252 mapping, so a character is still produced
    // for them.
    QString s;
    for (char c : bytes) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (!wingdings && b == 0xB7)
            s.append(QChar(0x2022));
        else if (wingdings && b == 0xA7)
            s.append(QChar(0x25AA));
        else if (wingdings && b == 0x6C)
            s.append(QChar(0x25CF));
        else if (wingdings && b == 0xD8)
            s.append(QChar(0x27A2));
        else if (wingdings && b == 0xFC)
            s.append(QChar(0x2713));
        else if (wingdings && b == 0x71)
            s.append(QChar(0x2751));
        else
            s.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return s;
}

// ---------------------------------------------------------------------------
// Control words we act on.

enum Kw {
    // What a word missing from keywords() becomes. controlWord ignores such a word and carries on
    // with its group, unless \* stood before it, in which case the whole group is skipped.
    kwUnknown,
    // header
    kwAnsicpg, kwDeff, kwFonttbl, kwColortbl, kwStylesheet, kwListtable, kwListoverridetable, kwF,
    kwFcharset, kwCpg, kwRed, kwGreen, kwBlue, kwS, kwCs, kwDs, kwTs, kwList, kwListlevel,
    kwListid, kwLeveltext, kwLevelnfc, kwLevelnfcn, kwListoverride, kwLs, kwIlvl, kwPaperw, kwPaperh, kwMargl,
    kwMargr, kwMargt, kwMargb, kwPgwsxn, kwPghsxn, kwMarglsxn, kwMargrsxn, kwMargtsxn, kwMargbsxn,
    kwSect, kwUc, kwU, kwBin,
    // character
    kwPlain, kwFs, kwB, kwI, kwUl, kwUlnone, kwUld, kwUldash, kwUldashd, kwUldashdd, kwUldb,
    kwUlth, kwUlw, kwUlwave, kwStrike, kwStriked, kwSuper, kwSub, kwNosupersub, kwUp, kwDn,
    kwCf, kwCb, kwHighlight, kwChcbpat, kwV, kwCaps, kwScaps,
    // paragraph
    kwPard, kwPar, kwLine, kwTab, kwPage, kwQl, kwQc, kwQr, kwQj, kwQd, kwLi, kwRi, kwFi, kwLin,
    kwRin, kwSb, kwSa, kwSl, kwSlmult, kwTx, kwTb, kwTqr, kwTqc, kwTqdec, kwKeep, kwPagebb,
    kwIntbl, kwItap, kwCbpat, kwPntext, kwListtext, kwPn, kwPnlvlblt, kwPnlvlbody, kwPnlvlcont,
    kwPndec, kwPnucltr, kwPnlcltr, kwPnucrm, kwPnlcrm,
    // tables
    kwTrowd, kwTrgaph, kwTrleft, kwTrqc, kwTrqr, kwTrql, kwTrrh, kwCellx, kwCell, kwRow,
    kwNestcell, kwNestrow, kwNesttableprops, kwNonesttables, kwClbrdrt, kwClbrdrl, kwClbrdrb,
    kwClbrdrr, kwTrbrdrt, kwTrbrdrl, kwTrbrdrb, kwTrbrdrr, kwTrbrdrh, kwTrbrdrv, kwBrdrt,
    kwBrdrl, kwBrdrb, kwBrdrr, kwBox, kwBrdrs, kwBrdrth, kwBrdrdb, kwBrdrsh, kwBrdrdot,
    kwBrdrdash, kwBrdrhair, kwBrdrnone, kwBrdrw, kwBrdrcf, kwClcbpat, kwClcfpat, kwClshdng,
    kwClvmgf, kwClvmrg, kwClmgf, kwClmrg, kwClvertalt, kwClvertalc, kwClvertalb,
    kwClpadt, kwClpadr, kwTrpaddl, kwTrpaddr,
    // pictures and fields
    kwPict, kwPngblip, kwJpegblip, kwEmfblip, kwWmetafile, kwDibitmap, kwWbitmap, kwMacpict,
    kwPmmetafile, kwPicw, kwPich, kwPicwgoal, kwPichgoal, kwPicscalex, kwPicscaley, kwShppict,
    kwNonshppict, kwShp, kwShpinst, kwShprslt, kwField, kwFldinst, kwFldrslt, kwObject,
    kwResult,
    // specials
    kwEmdash, kwEndash, kwEmspace, kwEnspace, kwQmspace, kwBullet, kwLquote, kwRquote,
    kwLdblquote, kwRdblquote, kwZwj, kwZwnj, kwLtrmark, kwRtlmark,
    // headers, footers, footnotes and their section's words
    kwHeader, kwHeaderl, kwHeaderr, kwHeaderf, kwFooter, kwFooterl, kwFooterr, kwFooterf, kwFootnote,
    kwChftn, kwChpgn, kwTitlepg, kwFacingp, kwHeadery, kwFootery, kwFtnsep,
    // skipped destinations
    kwSkipDest,
};

// The table is built on the first call and shared by later ones. The keys are lower case and the
// lookup is exact, so a word spelled with capitals counts as unknown. A new Kw value has no effect
// until it has an entry here; many words may share one value, as those for kwSkipDest do.
const std::unordered_map<std::string, Kw>& keywords()
{
    static const std::unordered_map<std::string, Kw> table = {
        {"ansicpg", kwAnsicpg}, {"deff", kwDeff}, {"fonttbl", kwFonttbl}, {"colortbl", kwColortbl},
        {"stylesheet", kwStylesheet}, {"listtable", kwListtable},
        {"listoverridetable", kwListoverridetable}, {"f", kwF}, {"fcharset", kwFcharset},
        {"cpg", kwCpg}, {"red", kwRed}, {"green", kwGreen}, {"blue", kwBlue}, {"s", kwS},
        {"cs", kwCs}, {"ds", kwDs}, {"ts", kwTs}, {"list", kwList}, {"listlevel", kwListlevel},
        {"listid", kwListid}, {"levelnfc", kwLevelnfc}, {"levelnfcn", kwLevelnfcn},
        {"listoverride", kwListoverride}, {"ls", kwLs}, {"ilvl", kwIlvl}, {"paperw", kwPaperw},
        {"paperh", kwPaperh}, {"margl", kwMargl}, {"margr", kwMargr}, {"margt", kwMargt},
        {"margb", kwMargb}, {"pgwsxn", kwPgwsxn}, {"pghsxn", kwPghsxn}, {"marglsxn", kwMarglsxn},
        {"margrsxn", kwMargrsxn}, {"margtsxn", kwMargtsxn}, {"margbsxn", kwMargbsxn},
        {"sect", kwSect}, {"uc", kwUc}, {"u", kwU}, {"bin", kwBin},
        {"plain", kwPlain}, {"fs", kwFs}, {"b", kwB}, {"i", kwI}, {"ul", kwUl},
        {"ulnone", kwUlnone}, {"uld", kwUld}, {"uldash", kwUldash}, {"uldashd", kwUldashd},
        {"uldashdd", kwUldashdd}, {"uldb", kwUldb}, {"ulth", kwUlth}, {"ulw", kwUlw},
        {"ulwave", kwUlwave}, {"strike", kwStrike}, {"striked", kwStriked}, {"super", kwSuper},
        {"sub", kwSub}, {"nosupersub", kwNosupersub}, {"up", kwUp}, {"dn", kwDn}, {"cf", kwCf},
        {"cb", kwCb}, {"highlight", kwHighlight}, {"chcbpat", kwChcbpat}, {"v", kwV},
        {"caps", kwCaps}, {"scaps", kwScaps},
        {"pard", kwPard}, {"par", kwPar}, {"line", kwLine}, {"tab", kwTab}, {"page", kwPage},
        {"ql", kwQl}, {"qc", kwQc}, {"qr", kwQr}, {"qj", kwQj}, {"qd", kwQd}, {"li", kwLi},
        {"ri", kwRi}, {"fi", kwFi}, {"lin", kwLin}, {"rin", kwRin}, {"sb", kwSb}, {"sa", kwSa},
        {"sl", kwSl}, {"slmult", kwSlmult}, {"tx", kwTx}, {"tb", kwTb}, {"tqr", kwTqr},
        {"tqc", kwTqc}, {"tqdec", kwTqdec}, {"keep", kwKeep}, {"pagebb", kwPagebb},
        {"intbl", kwIntbl}, {"itap", kwItap}, {"cbpat", kwCbpat}, {"pntext", kwPntext},
        {"listtext", kwListtext}, {"pn", kwPn}, {"pnlvlblt", kwPnlvlblt},
        {"pnlvlbody", kwPnlvlbody}, {"pnlvlcont", kwPnlvlcont}, {"pndec", kwPndec},
        {"pnucltr", kwPnucltr}, {"pnlcltr", kwPnlcltr}, {"pnucrm", kwPnucrm},
        {"pnlcrm", kwPnlcrm},
        {"trowd", kwTrowd}, {"trgaph", kwTrgaph}, {"trleft", kwTrleft}, {"trqc", kwTrqc},
        {"trqr", kwTrqr}, {"trql", kwTrql}, {"trrh", kwTrrh}, {"cellx", kwCellx},
        {"cell", kwCell}, {"row", kwRow}, {"nestcell", kwNestcell}, {"nestrow", kwNestrow},
        {"nesttableprops", kwNesttableprops}, {"nonesttables", kwNonesttables},
        {"clbrdrt", kwClbrdrt}, {"clbrdrl", kwClbrdrl}, {"clbrdrb", kwClbrdrb},
        {"clbrdrr", kwClbrdrr}, {"trbrdrt", kwTrbrdrt}, {"trbrdrl", kwTrbrdrl},
        {"trbrdrb", kwTrbrdrb}, {"trbrdrr", kwTrbrdrr}, {"trbrdrh", kwTrbrdrh},
        {"trbrdrv", kwTrbrdrv}, {"brdrt", kwBrdrt}, {"brdrl", kwBrdrl}, {"brdrb", kwBrdrb},
        {"brdrr", kwBrdrr}, {"box", kwBox}, {"brdrs", kwBrdrs}, {"brdrth", kwBrdrth},
        {"brdrdb", kwBrdrdb}, {"brdrsh", kwBrdrsh}, {"brdrdot", kwBrdrdot},
        {"brdrdash", kwBrdrdash}, {"brdrhair", kwBrdrhair}, {"brdrnone", kwBrdrnone},
        {"brdrw", kwBrdrw}, {"brdrcf", kwBrdrcf}, {"clcbpat", kwClcbpat}, {"clcfpat", kwClcfpat},
        {"clshdng", kwClshdng}, {"clvmgf", kwClvmgf}, {"clvmrg", kwClvmrg}, {"clmgf", kwClmgf},
        {"clmrg", kwClmrg}, {"clvertalt", kwClvertalt}, {"clvertalc", kwClvertalc},
        {"clvertalb", kwClvertalb}, {"clpadt", kwClpadt}, {"clpadr", kwClpadr},
        {"trpaddl", kwTrpaddl}, {"trpaddr", kwTrpaddr},
        {"pict", kwPict}, {"pngblip", kwPngblip}, {"jpegblip", kwJpegblip},
        {"emfblip", kwEmfblip}, {"wmetafile", kwWmetafile}, {"dibitmap", kwDibitmap},
        {"wbitmap", kwWbitmap}, {"macpict", kwMacpict}, {"pmmetafile", kwPmmetafile},
        {"picw", kwPicw}, {"pich", kwPich}, {"picwgoal", kwPicwgoal}, {"pichgoal", kwPichgoal},
        {"picscalex", kwPicscalex}, {"picscaley", kwPicscaley}, {"shppict", kwShppict},
        {"nonshppict", kwNonshppict}, {"shp", kwShp}, {"shpinst", kwShpinst},
        {"shprslt", kwShprslt}, {"field", kwField}, {"fldinst", kwFldinst},
        {"fldrslt", kwFldrslt}, {"object", kwObject}, {"result", kwResult},
        {"emdash", kwEmdash}, {"endash", kwEndash}, {"emspace", kwEmspace},
        {"enspace", kwEnspace}, {"qmspace", kwQmspace}, {"bullet", kwBullet},
        {"lquote", kwLquote}, {"rquote", kwRquote}, {"ldblquote", kwLdblquote},
        {"rdblquote", kwRdblquote}, {"zwj", kwZwj}, {"zwnj", kwZwnj}, {"ltrmark", kwLtrmark},
        {"rtlmark", kwRtlmark},
        {"header", kwHeader}, {"headerl", kwHeaderl}, {"headerr", kwHeaderr}, {"headerf", kwHeaderf},
        {"footer", kwFooter}, {"footerl", kwFooterl}, {"footerr", kwFooterr}, {"footerf", kwFooterf},
        {"footnote", kwFootnote}, {"chftn", kwChftn}, {"chpgn", kwChpgn}, {"titlepg", kwTitlepg},
        {"facingp", kwFacingp}, {"headery", kwHeadery}, {"footery", kwFootery},
        // Destinations that carry nothing for the page: comments, document
        // information, embedded objects' data.
        {"info", kwSkipDest}, {"annotation", kwSkipDest}, {"atnid", kwSkipDest},
        {"atnauthor", kwSkipDest}, {"comment", kwSkipDest}, {"xe", kwSkipDest},
        {"tc", kwSkipDest}, {"txe", kwSkipDest}, {"rxe", kwSkipDest}, {"objdata", kwSkipDest},
        {"objclass", kwSkipDest}, {"objname", kwSkipDest}, {"template", kwSkipDest},
        {"filetbl", kwSkipDest}, {"revtbl", kwSkipDest}, {"private", kwSkipDest},
        {"pgdsctbl", kwSkipDest}, {"author", kwSkipDest}, {"title", kwSkipDest},
        {"subject", kwSkipDest}, {"operator", kwSkipDest}, {"keywords", kwSkipDest},
        {"doccomm", kwSkipDest}, {"bkmkstart", kwSkipDest}, {"bkmkend", kwSkipDest},
        {"leveltext", kwLeveltext}, {"levelnumbers", kwSkipDest}, {"listname", kwSkipDest},
        {"pntxtb", kwSkipDest}, {"pntxta", kwSkipDest}, {"fldtype", kwSkipDest},
        {"datafield", kwSkipDest}, {"shptxt", kwSkipDest},
        {"stylerestrictions", kwSkipDest}, {"userprops", kwSkipDest}, {"docvar", kwSkipDest},
        {"do", kwSkipDest}, {"ftnsep", kwFtnsep}, {"ftnsepc", kwSkipDest},
        {"aftnsep", kwSkipDest}, {"aftnsepc", kwSkipDest}, {"ftncn", kwSkipDest},
        {"aftncn", kwSkipDest}, {"htmltag", kwSkipDest}, {"mhtmltag", kwSkipDest},
        {"xmlnstbl", kwSkipDest}, {"rsidtbl", kwSkipDest}, {"generator", kwSkipDest},
        {"falt", kwSkipDest}, {"panose", kwSkipDest}, {"fname", kwSkipDest},
        {"themedata", kwSkipDest}, {"colorschememapping", kwSkipDest},
        {"latentstyles", kwSkipDest}, {"datastore", kwSkipDest}, {"blipuid", kwSkipDest},
        {"picprop", kwSkipDest},
    };
    return table;
}

// The order matters: the unit and the root state must exist before parse, finish must place the
// last paragraph and open tables before build turns the model into the document. When parse
// rejects the input, the later steps still run on an empty model. The unit is pixels per twip: at
// 96 dpi it is 96 / 1440 = 1/15.
void RtfParser::run()
{
    m_unit = LayoutDpi(m_doc) / 1440.0;
    // Text in no font of the font table (a file without one) is in Times
    // New Roman, as Word and LibreOffice read RTF.
    m_defaultFamily = QStringLiteral("Times New Roman");
    // The root state stays on the stack for the parser's whole life, because closeGroup refuses to
    // pop the last entry. That is what makes st() valid at any time after this line.
    m_stack.push_back(State{});
    parse();
    flushBytes();
    finish();
    build();
}

void RtfParser::parse()
{
    const char* data = m_in.constData();
    const qsizetype n = m_in.size();
    qsizetype pos = 0;
    while (pos < n && (data[pos] == ' ' || data[pos] == '\r' || data[pos] == '\n' || data[pos] == '\t'
                       || data[pos] == 0 || static_cast<unsigned char>(data[pos]) == 0xEF
                       || static_cast<unsigned char>(data[pos]) == 0xBB
                       || static_cast<unsigned char>(data[pos]) == 0xBF))
        ++pos;
    // The length is tested first so that the view stays inside the buffer. pos is left on the
    // brace, so the loop opens the root group like any other; from then on the stack holds one
    // state more than depth counts, the extra one being the root state pushed by run.
    if (n - pos < 5 || std::string_view(data + pos, 5) != "{\\rtf") {
        m_result.problems << QStringLiteral("not an RTF file");
        return;
    }
    m_sawHeader = true;
    int depth = 0;
    while (pos < n) {
        const char c = data[pos];
        if (c == '{') {
            flushBytes();
            m_skipChars = 0;
            if (m_stack.size() > 4000) { // absurd nesting: ignore the group's braces
                m_result.damaged = true;
                ++pos;
                continue;
            }
            openGroup();
            ++depth;
            ++pos;
        } else if (c == '}') {
            // The waiting bytes belong to the group that is closing. They must be delivered while
            // its state is still on top of the stack, or they would get the parent's format and
            // destination.
            flushBytes();
            m_skipChars = 0;
            ++pos;
            if (depth <= 1) {
                // The root group closes. Anything but blanks after it means
                // a stray brace: keep reading the rest as part of the body.
                qsizetype k = pos;
                while (k < n && (data[k] == ' ' || data[k] == '\r' || data[k] == '\n' || data[k] == 0
                                 || data[k] == '\t'))
                    ++k;
                if (k >= n) {
                    // Tells the check after the loop that the groups were closed properly. The
                    // last group's state is deliberately not popped here; what follows parse can
                    // still read the paragraph and character settings in force at the end of the
                    // text.
                    depth = 0;
                    break;
                }
                m_result.damaged = true;
                if (depth == 1 && m_stack.size() > 1) {
                    // keep the root state, forget the closing brace
                }
                continue;
            }
            closeGroup();
            --depth;
        } else if (c == '\\') {
            if (pos + 1 >= n) {
                ++pos;
                break;
            }
            const char next = data[pos + 1];
            if ((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z')) {
                qsizetype k = pos + 1;
                // k runs from pos + 1 to pos + 32 at most, so a word has no more than 32 letters.
                // Letters after that are read as ordinary text.
                while (k < n && k - pos <= 32 && ((data[k] >= 'a' && data[k] <= 'z') || (data[k] >= 'A' && data[k] <= 'Z')))
                    ++k;
                std::string word(data + pos + 1, data + k);
                bool hasParam = false;
                bool negative = false;
                long long value = 0;
                // A minus sign belongs to the word only when a digit follows. \li-360 gives -360,
                // but in \b-x the word is b without a parameter and "-x" is text.
                if (k < n && data[k] == '-' && k + 1 < n && data[k + 1] >= '0' && data[k + 1] <= '9') {
                    negative = true;
                    ++k;
                }
                int digits = 0;
                while (k < n && data[k] >= '0' && data[k] <= '9') {
                    // Only the first ten digits count towards the value, which keeps it far inside
                    // long long; the others are still consumed so that they do not turn into text.
                    if (digits < 10)
                        value = value * 10 + (data[k] - '0');
                    ++digits;
                    ++k;
                    hasParam = true;
                }
                // One space ends the word and is part of it. A second space is text.
                if (k < n && data[k] == ' ')
                    ++k;
                // The range is symmetric and fits an int, so the cast below loses nothing and the
                // value can be negated without overflow.
                value = std::clamp<long long>(negative ? -value : value, -2147483647LL, 2147483647LL);
                pos = k;
                if (word == "bin" && hasParam) {
                    flushBytes();
                    const qsizetype count = std::clamp<qsizetype>(qsizetype(value), 0, n - pos);
                    if (count < value)
                        m_result.damaged = true;
                    if (m_skipChars > 0) {
                        --m_skipChars;
                    } else if (st().dest == Dest::Pict && st().pict >= 0) {
                        Picture& p = m_pictures[st().pict];
                        p.data.append(data + pos, count);
                    }
                    pos += count;
                    continue;
                }
                if (m_skipChars > 0 && word != "par") {
                    --m_skipChars;
                    continue;
                }
                controlWord(word, hasParam, int(value));
            } else if (next == '\'') {
                const int hi = pos + 2 < n ? text::HexDigitValue(data[pos + 2]) : -1;
                const int lo = pos + 3 < n ? text::HexDigitValue(data[pos + 3]) : -1;
                // Without two hex digits only the \' is dropped, and the bytes after it are read
                // as text: \'4z leaves "4z". With good digits the byte is high * 16 + low, so \'e9
                // is 14 * 16 + 9 = 233.
                if (hi < 0 || lo < 0) {
                    pos += 2;
                    m_result.damaged = true;
                    continue;
                }
                pos += 4;
                if (m_skipChars > 0) {
                    --m_skipChars;
                    continue;
                }
                hexByte(static_cast<unsigned char>(hi * 16 + lo));
            } else if (next == '\r' || next == '\n') {
                // A backslash before a line break means \par. With a CR LF pair only the CR is
                // taken here; the LF is then ignored as a bare line break, so the pair ends one
                // paragraph and not two.
                pos += 2;
                if (m_skipChars > 0) {
                    --m_skipChars;
                    continue;
                }
                controlWord("par", false, 0);
            } else {
                pos += 2;
                if (m_skipChars > 0) {
                    --m_skipChars;
                    continue;
                }
                controlSymbol(next);
            }
        } else if (c == '\r' || c == '\n' || c == 0) {
            // Bare line breaks and zero bytes only lay out the file. They are not text and do not
            // use up the fallback count.
            ++pos;
        } else {
            ++pos;
            if (m_skipChars > 0) {
                --m_skipChars;
                continue;
            }
            textByte(static_cast<unsigned char>(c));
        }
    }
    // The input ran out inside a group. Closing the open groups one by one does what their braces
    // would have done, so a picture, style, note or header that was cut short still reaches the
    // model with what was read of it.
    if (depth > 0) {
        m_result.damaged = true;
        m_result.problems << QStringLiteral("the file ends before its groups close");
        flushBytes();
        while (m_stack.size() > 1)
            closeGroup();
    }
}

// The new group starts with a copy of its parent's state, destination included; this is how
// Dest::Skip covers everything nested in a skipped group. opened is reset, because the closing
// action belongs to the one group whose word set it and would otherwise run again for each group
// inside it.
void RtfParser::openGroup()
{
    State s = st();
    s.opened = Opened::None;
    m_stack.push_back(std::move(s));
    m_star = false;
}

// Works in two halves. Ending a part and completing a page field need the closing group's state,
// so they run while it is on the stack. The switch runs after the pop, so what it calls sees the
// parent. Format changes made in the group vanish with its state; the switch hands on the few
// results that outlive it.
void RtfParser::closeGroup()
{
    if (m_stack.size() <= 1)
        return;
    m_star = false;
    // A part's last paragraph is the part's (read with the part's state).
    if (m_stack.back().opened == Opened::Part) {
        endPart();
    } else if (m_stack.back().opened == Opened::FieldResult && m_stack.back().pageField != FieldNone) {
        // addText marks the runs of a page field with kPageField, so the last run of the paragraph
        // shows whether the field's result held text. If it did not, the "1" added here is the run
        // that carries the mark.
        const int field = m_stack.back().pageField;
        if (m_para.runs.empty() || m_para.runs.back().format.intProperty(kPageField) != field)
            addText(QStringLiteral("1"), field); // a field without a result still shows its number
    }
    State closing = std::move(m_stack.back());
    m_stack.pop_back();
    State& parent = st();
    switch (closing.opened) {
    case Opened::StyleEntry:
        // The style is the formatting gathered by the time its group closes. m_styleEntry is -1
        // for \cs, \ds and \ts entries, so those are not stored.
        if (m_styleEntry >= 0)
            m_styles[m_styleEntry] = StyleDef{closing.para, closing.chr};
        m_styleEntry = -1;
        break;
    case Opened::ListLevel:
        // Levels are added in file order, so a level's position in the vector is its number.
        // Number format 255 means a level without a number and sets none. The indents are those
        // that \li and \fi left in the group's paragraph state.
        m_listLevels.push_back(ListLevelDef{closing.listLevelNfc, closing.listLevelNfc == 255, m_levelText, closing.para.li,
                                            closing.para.fi});
        m_levelText.clear();
        break;
    case Opened::List:
        // The levels wait in m_listLevels until the list's group closes, so \listid may stand
        // before or after them. A list whose id is still 0 is dropped.
        if (m_listId != 0)
            m_lists[m_listId] = m_listLevels;
        m_listLevels.clear();
        m_listId = 0;
        break;
    case Opened::ListOverride:
        if (m_overrideLs != 0)
            m_overrides[m_overrideLs] = m_overrideListId;
        m_overrideLs = m_overrideListId = 0;
        break;
    case Opened::Pict:
        // The picture's group is already popped, so finishPicture writes the picture's run with
        // the format of the text around it.
        finishPicture(closing.pict);
        break;
    case Opened::Pn:
        // The numbering kind was set on the \pn group's own copy of the paragraph state. Without
        // this line it would be lost with the group and the paragraph would have no numbering.
        parent.para.pnKind = closing.para.pnKind;
        break;
    case Opened::NestTableProps:
        m_borderTarget = BorderTarget::None;
        break;
    case Opened::Shape:
        m_shapeHadPicture = false;
        break;
    default:
        break;
    }
    if (closing.dest == Dest::Pict && closing.opened != Opened::Pict && closing.pict >= 0
        && parent.dest != Dest::Pict) {
        // (a picture group always opens its own destination; nothing to do)
    }
}

// Row definitions are kept by nesting level. Row words in plain text describe level 1; inside
// \nesttableprops they describe the paragraph's level, at least 2, so \itap3 there leads to entry
// 3. endRow and closeTablesAbove use the same keys. The entry is created on first use.
RowDef& RtfParser::rowDef()
{
    int level = 1;
    if (st().inNestTableProps)
        level = std::max(2, st().para.level());
    return m_rowDefs[level];
}

// Gives the border that \brdrs, \brdrw and \brdrcf now describe, or null when none is chosen or a
// paragraph border is; callers then drop the word. Cell borders live in the pending cell, which
// \cellx copies and resets, so the pointer is fetched anew for each word and not kept.
BorderDef* RtfParser::borderTarget()
{
    RowDef& row = rowDef();
    switch (m_borderTarget) {
    case BorderTarget::Cell0: return &row.pending.borders[0];
    case BorderTarget::Cell1: return &row.pending.borders[1];
    case BorderTarget::Cell2: return &row.pending.borders[2];
    case BorderTarget::Cell3: return &row.pending.borders[3];
    case BorderTarget::Row0: return &row.rowBorders[0];
    case BorderTarget::Row1: return &row.rowBorders[1];
    case BorderTarget::Row2: return &row.rowBorders[2];
    case BorderTarget::Row3: return &row.rowBorders[3];
    case BorderTarget::Row4: return &row.rowBorders[4];
    case BorderTarget::Row5: return &row.rowBorders[5];
    default: return nullptr;
    }
}

// set becomes true for style 0 as well, so a border switched off with \brdrnone can be told from
// one the file never described. A width or colour alone does not set it.
void RtfParser::setBorderStyle(int style)
{
    if (BorderDef* b = borderTarget()) {
        b->set = true;
        b->style = style;
    }
}

// Goes through filters before it acts: a skipped group, an unknown starred destination and a
// picture group each return early. The star is taken and cleared here, so it applies to the first
// word after it. Most words only change the top state, which ends with its group; the others move
// text, rows or parts into the model.
void RtfParser::controlWord(const std::string& word, bool hasParam, int param)
{
    const auto found = keywords().find(word);
    const Kw kw = found == keywords().end() ? kwUnknown : found->second;
    const bool starred = m_star;
    m_star = false;
    State& s = st();

    if (s.dest == Dest::Skip)
        return;
    if (kw != kwU)
        flushBytes();

    // A destination of the form {\*\name ...} we do not know: skip it.
    if (starred) {
        // These are the starred destinations the reader understands. For a word not in this list,
        // even one known without a star, the group is skipped, as RTF intends for readers that do
        // not know a starred destination.
        switch (kw) {
        case kwListtable: case kwListoverridetable: case kwShppict: case kwShpinst:
        case kwFldinst: case kwNesttableprops: case kwPn: case kwListtext: case kwCs: case kwTs:
        case kwPict: case kwFtnsep:
            break;
        default:
            s.dest = Dest::Skip;
            return;
        }
    }

    const int p = hasParam ? param : 0;
    // The rule for toggles: \b and \b1 switch on, \b0 switches off.
    const bool on = !hasParam || param != 0;
    CharProps& c = s.chr;
    ParaProps& pp = s.para;

    // Inside the picture group only its own words matter.
    if (s.dest == Dest::Pict && s.pict >= 0) {
        Picture& pic = m_pictures[s.pict];
        switch (kw) {
        case kwPngblip: pic.kind = PictureKind::Png; break;
        case kwJpegblip: pic.kind = PictureKind::Jpeg; break;
        case kwEmfblip: pic.kind = PictureKind::Emf; break;
        case kwWmetafile: pic.kind = PictureKind::Wmf; break;
        case kwDibitmap: pic.kind = PictureKind::Dib; break;
        // For these kinds finishPicture returns early, so no run is made and no problem is
        // reported.
        case kwWbitmap: case kwMacpict: case kwPmmetafile: pic.skip = true; break;
        case kwPicw: pic.picw = p; break;
        case kwPich: pic.pich = p; break;
        case kwPicwgoal: pic.goalw = p; break;
        case kwPichgoal: pic.goalh = p; break;
        case kwPicscalex: pic.scalex = hasParam ? p : 100; break;
        case kwPicscaley: pic.scaley = hasParam ? p : 100; break;
        case kwSkipDest: s.dest = Dest::Skip; break;
        default: break;
        }
        return;
    }

    switch (kw) {
    // --- header and tables of the document
    case kwAnsicpg:
        if (p > 0)
            m_ansiCodePage = p;
        break;
    case kwDeff:
        // The default font is stored in three places: m_defaultFont for \plain and new style
        // entries, the current group, and the root state. Groups already open between those two
        // keep the font they have.
        m_defaultFont = p;
        s.chr.font = p;
        if (m_stack.size() >= 1)
            m_stack.front().chr.font = p;
        break;
    case kwFonttbl: s.dest = Dest::FontTable; break;
    case kwColortbl:
        s.dest = Dest::ColorTable;
        // -1 means that a component was not given. textByte relies on it to tell an empty entry,
        // the automatic colour, from black.
        m_red = m_green = m_blue = -1;
        break;
    case kwStylesheet: s.dest = Dest::StyleSheet; break;
    case kwListtable: s.dest = Dest::ListTable; break;
    case kwListoverridetable: s.dest = Dest::ListOverrideTable; break;
    case kwF:
        if (s.dest == Dest::FontTable) {
            // In the font table \f begins an entry and clears whatever that number held; the
            // charset, code page and name that follow go to m_currentFont. Elsewhere the same word
            // selects the font for text.
            m_currentFont = p;
            m_fonts[p] = FontDef{};
        } else {
            c.font = p;
        }
        break;
    case kwFcharset:
        if (s.dest == Dest::FontTable && m_currentFont >= 0)
            m_fonts[m_currentFont].charset = p;
        break;
    case kwCpg:
        if (s.dest == Dest::FontTable && m_currentFont >= 0)
            m_fonts[m_currentFont].codePage = p;
        break;
    case kwRed: if (s.dest == Dest::ColorTable) m_red = std::clamp(p, 0, 255); break;
    case kwGreen: if (s.dest == Dest::ColorTable) m_green = std::clamp(p, 0, 255); break;
    case kwBlue: if (s.dest == Dest::ColorTable) m_blue = std::clamp(p, 0, 255); break;
    case kwS:
        if (s.dest == Dest::StyleSheet) {
            m_styleEntry = p;
            s.opened = Opened::StyleEntry;
            // A style starts from plain defaults and not from what the style sheet's group
            // inherited, so it holds just what its own entry says.
            s.chr = CharProps{};
            s.chr.font = m_defaultFont;
            s.para = ParaProps{};
        } else if (s.dest == Dest::Text) {
            pp.style = p;
            const auto it = m_styles.find(p);
            if (it != m_styles.end()) {
                // A style replaces all paragraph properties, so those that are not the style's
                // business are carried over: being in a table and the nesting level, without which
                // the paragraph would fall out of its table, and the list unless the style names
                // one. The style's character properties replace the current ones too.
                const bool inTable = pp.inTable;
                const int itap = pp.itap;
                const int ls = pp.ls, ilvl = pp.ilvl;
                pp = it->second.para;
                pp.styleIndents = true;
                pp.inTable = inTable;
                pp.itap = itap;
                if (pp.ls == 0) {
                    pp.ls = ls;
                    pp.ilvl = ilvl;
                }
                c = it->second.chr;
            }
        }
        break;
    case kwCs: case kwDs: case kwTs:
        if (s.dest == Dest::StyleSheet) {
            m_styleEntry = -1; // character and table styles are not applied
            s.opened = Opened::StyleEntry;
        }
        break;
    case kwList:
        if (s.dest == Dest::ListTable) {
            s.opened = Opened::List;
            m_listLevels.clear();
            m_listId = 0;
        }
        break;
    case kwListlevel:
        if (s.dest == Dest::ListTable) {
            s.opened = Opened::ListLevel;
            // The level's group inherits the paragraph state around it. Clearing it makes an
            // indent the level does not give read as 0 when closeGroup stores the level.
            s.listLevelNfc = 0;
            s.para = ParaProps{};
            m_levelText.clear();
        }
        break;
    case kwLeveltext:
        // Text from here on goes through deliver into m_levelText. Outside the list table the word
        // has nothing to describe, so its group is skipped.
        s.dest = s.dest == Dest::ListTable ? Dest::LevelText : Dest::Skip;
        break;
    case kwListid:
        if (s.dest == Dest::ListTable)
            m_listId = p;
        else if (s.dest == Dest::ListOverrideTable)
            m_overrideListId = p;
        break;
    case kwLevelnfc: case kwLevelnfcn:
        s.listLevelNfc = p;
        break;
    case kwListoverride:
        if (s.dest == Dest::ListOverrideTable) {
            s.opened = Opened::ListOverride;
            m_overrideLs = m_overrideListId = 0;
        }
        break;
    case kwLs:
        if (s.dest == Dest::ListOverrideTable)
            m_overrideLs = p;
        else
            pp.ls = p;
        break;
    case kwIlvl: pp.ilvl = std::clamp(p, 0, 8); break;
    // Here and in the lines below a missing, zero or negative size is ignored and the value set
    // before stands.
    case kwPaperw: if (p > 0) m_result.pageAttributes[PagePaperWidth] = p; break;
    case kwPaperh: if (p > 0) m_result.pageAttributes[PagePaperHeight] = p; break;
    case kwMargl: if (p > 0) m_result.pageAttributes[PageMarginLeft] = p; break;
    case kwMargr: if (p > 0) m_result.pageAttributes[PageMarginRight] = p; break;
    case kwMargt: if (p > 0) m_result.pageAttributes[PageMarginTop] = p; break;
    case kwMargb: if (p > 0) m_result.pageAttributes[PageMarginBottom] = p; break;
    // The first section's own page, when it gives one, is the poster page.
    case kwPgwsxn: if (p > 0 && m_sectionCount == 0) m_result.pageAttributes[PagePaperWidth] = p; break;
    case kwPghsxn: if (p > 0 && m_sectionCount == 0) m_result.pageAttributes[PagePaperHeight] = p; break;
    case kwMarglsxn: if (p > 0 && m_sectionCount == 0) m_result.pageAttributes[PageMarginLeft] = p; break;
    case kwMargrsxn: if (p > 0 && m_sectionCount == 0) m_result.pageAttributes[PageMarginRight] = p; break;
    case kwMargtsxn: if (p > 0 && m_sectionCount == 0) m_result.pageAttributes[PageMarginTop] = p; break;
    case kwMargbsxn: if (p > 0 && m_sectionCount == 0) m_result.pageAttributes[PageMarginBottom] = p; break;
    case kwUc: s.uc = std::clamp(p, 0, 10); break;
    case kwU: {
        int code = p;
        if (code < 0)
            code += 65536;
        if (code >= 0 && code <= 0xFFFF) {
            flushBytes();
            deliver(QString(QChar(char16_t(code))));
        }
        m_skipChars = s.uc;
        break;
    }

    // --- character formatting
    case kwPlain:
        c = CharProps{};
        c.font = m_defaultFont;
        break;
    // The unit is half a point: \fs24 is 12 pt, and a bare \fs gives the same. The lower bound of
    // 2 keeps text at 1 pt or more.
    case kwFs: c.halfPoints = hasParam ? std::clamp(p, 2, 3000) : 24; break;
    case kwB: c.bold = on; break;
    case kwI: c.italic = on; break;
    case kwUl: c.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline; break;
    case kwUlnone: c.underline = QTextCharFormat::NoUnderline; break;
    case kwUld: c.underline = on ? QTextCharFormat::DotLine : QTextCharFormat::NoUnderline; break;
    case kwUldash: c.underline = on ? QTextCharFormat::DashUnderline : QTextCharFormat::NoUnderline; break;
    case kwUldashd: c.underline = on ? QTextCharFormat::DashDotLine : QTextCharFormat::NoUnderline; break;
    case kwUldashdd: c.underline = on ? QTextCharFormat::DashDotDotLine : QTextCharFormat::NoUnderline; break;
    case kwUldb: case kwUlth: case kwUlw:
        c.underline = on ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline;
        break;
    case kwUlwave: c.underline = on ? QTextCharFormat::WaveUnderline : QTextCharFormat::NoUnderline; break;
    case kwStrike: case kwStriked: c.strike = on; break;
    case kwSuper: c.vertical = on ? 1 : 0; break;
    case kwSub: c.vertical = on ? 2 : 0; break;
    case kwNosupersub: c.vertical = 0; break;
    case kwUp: c.vertical = (hasParam && p == 0) ? 0 : 1; break;
    case kwDn: c.vertical = (hasParam && p == 0) ? 0 : 2; break;
    case kwCf: c.fg = std::max(0, p); break;
    case kwCb: case kwHighlight: case kwChcbpat: c.bg = std::max(0, p); break;
    case kwV: c.hidden = on; break;
    case kwCaps: c.caps = on; break;
    case kwScaps: c.smallCaps = on; break;

    // --- paragraphs
    case kwPard: {
        const int style = 0;
        // \pard clears list, table membership, tabs and indents together, so a paragraph in a
        // table must say \intbl again after it. Character formatting is untouched; that is the
        // work of \plain.
        pp = ParaProps{};
        pp.style = style;
        m_borderTarget = BorderTarget::None;
        break;
    }
    case kwPar:
        if (s.dest == Dest::Text)
            endParagraph();
        break;
    case kwSect:
        // A section break inside a header, footer or note is ignored, since sections belong to the
        // body. The count goes up after the paragraph is ended; from then on page sizes, title
        // page and headers no longer come from the first section and are not taken over.
        if (s.dest == Dest::Text && !inPart()) {
            endParagraph();
            ++m_sectionCount;
        }
        break;
    case kwLine: deliver(QString(QChar::LineSeparator)); break;
    case kwTab: deliver(QStringLiteral("\t")); break;
    case kwPage:
        if (s.dest == Dest::Text) {
            // A paragraph is ended only if something is in it, so a \page at the start of a line
            // leaves no blank paragraph behind. The flag must be set after that call, because
            // endParagraph uses it up: in "a\page b\par" the break belongs to b.
            if (m_para.hasContent())
                endParagraph();
            m_pendingPageBreak = true;
        }
        break;
    case kwQl: pp.align = 0; break;
    case kwQc: pp.align = 1; break;
    case kwQr: pp.align = 2; break;
    case kwQj: case kwQd: pp.align = 3; break;
    // Lengths beyond 22 inches are nonsense: keep them within the paper.
    case kwLi: case kwLin: case kwRi: case kwRin: case kwFi:
        // Runs before the switch below stores the new value. With a style of li 720 and fi -360, a
        // paragraph that says \li1440 ends up with li 1440 and fi 0. The flag is cleared so that a
        // second indent word does not wipe out the first.
        if (pp.styleIndents) {
            pp.li = pp.ri = pp.fi = 0;
            pp.styleIndents = false;
        }
        break;
    default:
        break;
    }
    // A second look at the same word. The indent words pass through both switches, first to drop
    // the style's indents and then to store their own; a word dealt with above matches nothing
    // here.
    switch (kw) {
    case kwLi: case kwLin: pp.li = std::clamp(p, -31680, 31680); break;
    case kwRi: case kwRin: pp.ri = std::clamp(p, -31680, 31680); break;
    case kwFi: pp.fi = std::clamp(p, -31680, 31680); break;
    case kwSb: pp.sb = std::clamp(p, 0, 31680); break;
    case kwSa: pp.sa = std::clamp(p, 0, 31680); break;
    case kwSl: pp.sl = hasParam ? std::clamp(p, -31680, 31680) : 0; break;
    case kwSlmult: pp.slmult = on; break;
    case kwTqr: pp.pendingTabType = 2; break;
    case kwTqc: pp.pendingTabType = 1; break;
    case kwTqdec: pp.pendingTabType = 3; break;
    case kwTx: case kwTb:
        // The tab's kind comes from the word before it: \tqr\tx9000 gives a right tab at 9000. The
        // list is kept sorted by position and stops at 64. The kind is reset even when the tab is
        // refused, so it cannot pass to the next one.
        if (kw == kwTx && p > 0 && pp.tabs.size() < 64) {
            pp.tabs.push_back(TabStop{p, pp.pendingTabType});
            std::sort(pp.tabs.begin(), pp.tabs.end(),
                      [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
        }
        pp.pendingTabType = 0;
        break;
    case kwKeep: pp.keep = on; break;
    case kwPagebb: pp.pageBreakBefore = on; break;
    case kwIntbl: pp.inTable = on; break;
    // endParagraph opens as many tables as the level says, so this limit also bounds how deep
    // tables can nest.
    case kwItap: pp.itap = std::clamp(p, 0, 16); break;
    case kwCbpat: pp.shading = std::max(0, p); break;
    case kwPntext: case kwListtext:
        // The number or bullet that the file spells out is collected in the paragraph's listText,
        // apart from its runs, so it does not become part of the paragraph's own text.
        s.dest = Dest::ListText;
        break;
    case kwPn:
        // The dest is left alone. The kind words that follow change this group's copy of the
        // paragraph, and closeGroup passes the result to the parent.
        s.opened = Opened::Pn;
        break;
    case kwPnlvlblt: pp.pnKind = QTextListFormat::ListDisc; break;
    // Decimal is only the default for a body level: a kind already there stays, and a later word
    // such as \pnucltr replaces it.
    case kwPnlvlbody: if (pp.pnKind == 0) pp.pnKind = QTextListFormat::ListDecimal; break;
    case kwPnlvlcont: break;
    case kwPndec: pp.pnKind = QTextListFormat::ListDecimal; break;
    case kwPnucltr: pp.pnKind = QTextListFormat::ListUpperAlpha; break;
    case kwPnlcltr: pp.pnKind = QTextListFormat::ListLowerAlpha; break;
    case kwPnucrm: pp.pnKind = QTextListFormat::ListUpperRoman; break;
    case kwPnlcrm: pp.pnKind = QTextListFormat::ListLowerRoman; break;

    // --- tables
    case kwTrowd: {
        RowDef& r = rowDef();
        // The definition stays in force until the next \trowd at the same level, so a row that
        // brings none of its own is laid out like the one before.
        r = RowDef{};
        m_borderTarget = BorderTarget::None;
        break;
    }
    case kwTrgaph: rowDef().gap = std::clamp(p, 0, 5000); break;
    case kwTrleft: rowDef().left = std::clamp(p, -30000, 30000); break;
    case kwTrqc: rowDef().align = 1; break;
    case kwTrqr: rowDef().align = 2; break;
    case kwTrql: rowDef().align = 0; break;
    case kwTrrh: rowDef().height = p; break;
    case kwCellx: {
        RowDef& r = rowDef();
        // \cellx comes last in a cell's description: the words before it have filled pending,
        // which is now stored with its right edge. That edge is a position and not a width.
        // pending is reset even beyond the limit of 200 cells, so borders and shading do not spill
        // into the next cell.
        if (r.cells.size() < 200) {
            r.pending.right = std::clamp(p, -30000, 60000);
            r.cells.push_back(r.pending);
        }
        r.pending = CellDef{};
        m_borderTarget = BorderTarget::None;
        break;
    }
    case kwCell:
        if (s.dest == Dest::Text)
            endCell(1);
        break;
    case kwNestcell:
        if (s.dest == Dest::Text)
            endCell(std::max(2, pp.level()));
        break;
    case kwRow:
        if (s.dest == Dest::Text)
            endRow(1);
        break;
    case kwNestrow:
        if (s.dest == Dest::Text)
            endRow(std::max(2, pp.level()));
        break;
    case kwNesttableprops:
        // Sends the row words of this group to the nested level through rowDef. The destination is
        // set to Text because \nestrow stands inside this group and acts only there.
        s.opened = Opened::NestTableProps;
        s.inNestTableProps = true;
        s.dest = Dest::Text;
        break;
    // This group is the substitute for readers without nested tables. Reading it too would add
    // paragraph ends that the nested rows already have.
    case kwNonesttables: s.dest = Dest::Skip; break;
    case kwClbrdrt: m_borderTarget = BorderTarget::Cell0; break;
    case kwClbrdrl: m_borderTarget = BorderTarget::Cell1; break;
    case kwClbrdrb: m_borderTarget = BorderTarget::Cell2; break;
    case kwClbrdrr: m_borderTarget = BorderTarget::Cell3; break;
    case kwTrbrdrt: m_borderTarget = BorderTarget::Row0; break;
    case kwTrbrdrl: m_borderTarget = BorderTarget::Row1; break;
    case kwTrbrdrb: m_borderTarget = BorderTarget::Row2; break;
    case kwTrbrdrr: m_borderTarget = BorderTarget::Row3; break;
    case kwTrbrdrh: m_borderTarget = BorderTarget::Row4; break;
    case kwTrbrdrv: m_borderTarget = BorderTarget::Row5; break;
    case kwBrdrt: case kwBrdrl: case kwBrdrb: case kwBrdrr: case kwBox:
        // Paragraph borders are not read. Choosing this target makes borderTarget return null, so
        // their width and style words do not change the table border named before.
        m_borderTarget = BorderTarget::Paragraph;
        break;
    case kwBrdrs: case kwBrdrth: case kwBrdrsh: case kwBrdrhair: setBorderStyle(1); break;
    case kwBrdrdb: setBorderStyle(2); break;
    case kwBrdrdot: setBorderStyle(3); break;
    case kwBrdrdash: setBorderStyle(4); break;
    case kwBrdrnone: setBorderStyle(0); break;
    case kwBrdrw:
        if (BorderDef* b = borderTarget())
            b->width = std::clamp(p, 0, 255);
        break;
    case kwBrdrcf:
        if (BorderDef* b = borderTarget())
            b->colour = std::max(0, p);
        break;
    case kwClcbpat: rowDef().pending.background = std::max(0, p); break;
    case kwClcfpat: rowDef().pending.patternColour = std::max(0, p); break;
    case kwClshdng: rowDef().pending.shadingPercent = std::clamp(p, 0, 10000); break;
    case kwClvmgf: rowDef().pending.vmerge = 1; break;
    case kwClvmrg: rowDef().pending.vmerge = 2; break;
    case kwClmgf: rowDef().pending.hmerge = 1; break;
    case kwClmrg: rowDef().pending.hmerge = 2; break;
    case kwClvertalt: rowDef().pending.valign = 0; break;
    case kwClvertalc: rowDef().pending.valign = 1; break;
    case kwClvertalb: rowDef().pending.valign = 2; break;
    // A cell's own left and right padding (Word and LibreOffice write the
    // left one as \clpadt, the top one as \clpadl), and the row's.
    case kwClpadt: rowDef().pending.padLeft.value = std::clamp(p, 0, 5000); rowDef().pending.padLeft.set = true; break;
    case kwClpadr: rowDef().pending.padRight.value = std::clamp(p, 0, 5000); rowDef().pending.padRight.set = true; break;
    case kwTrpaddl: rowDef().padLeft.value = std::clamp(p, 0, 5000); rowDef().padLeft.set = true; break;
    case kwTrpaddr: rowDef().padRight.value = std::clamp(p, 0, 5000); rowDef().padRight.set = true; break;

    // --- pictures, shapes, fields, objects
    case kwPict:
        // The picture's index is kept in the state, so groups nested inside \pict add to the same
        // picture. In other destinations, such as a field's instruction or a list's number, the
        // picture is skipped.
        if (s.dest == Dest::Text || s.dest == Dest::ShapeInst) {
            s.dest = Dest::Pict;
            s.opened = Opened::Pict;
            s.pict = int(m_pictures.size());
            m_pictures.push_back(Picture{});
        } else {
            s.dest = Dest::Skip;
        }
        break;
    case kwShppict: break; // its \pict is the one to show
    // This group repeats, for older readers, the picture already given in \shppict. Skipping it
    // keeps the picture from showing twice.
    case kwNonshppict: s.dest = Dest::Skip; break;
    case kwShp:
        s.opened = Opened::Shape;
        m_shapeHadPicture = false;
        break;
    case kwShpinst:
        // Plain text in this destination is dropped by textByte, since it names shape properties;
        // a \pict inside it is still read.
        s.dest = Dest::ShapeInst;
        break;
    case kwShprslt:
        // \shprslt is the same shape in a form for older readers. It is read only when the shape's
        // own description gave no picture, because finishPicture sets the flag when it meets one
        // there.
        if (m_shapeHadPicture)
            s.dest = Dest::Skip;
        break;
    case kwField:
        // Instruction and result are sibling groups and cannot see each other's state. Both
        // inherit this index, and the text meets in m_fields.
        s.field = int(m_fields.size());
        m_fields.push_back(Field{});
        break;
    case kwFldinst:
        s.dest = Dest::FieldInst;
        s.opened = Opened::FieldInst;
        break;
    case kwFldrslt:
        if (s.field >= 0) {
            // The instruction's group has closed by now, so its text is complete. The link is
            // built from it: HYPERLINK "a.htm" \l "p2" gives a.htm#p2, and with the \l part alone
            // the link is #p2.
            const QString inst = m_fields[s.field].instruction.trimmed();
            if (inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
                QString rest = inst.mid(9).trimmed();
                QString target;
                QString anchor;
                // HYPERLINK "url" [\l "anchor"] [\o "tip"] ...
                int i = 0;
                while (i < rest.size()) {
                    if (rest[i] == QLatin1Char('\\') && i + 1 < rest.size()) {
                        const QChar sw = rest[i + 1];
                        i += 2;
                        while (i < rest.size() && rest[i].isSpace())
                            ++i;
                        QString arg;
                        if (i < rest.size() && rest[i] == QLatin1Char('"')) {
                            const int end = rest.indexOf(QLatin1Char('"'), i + 1);
                            arg = rest.mid(i + 1, end < 0 ? -1 : end - i - 1);
                            i = end < 0 ? int(rest.size()) : end + 1;
                        }
                        if (sw == QLatin1Char('l'))
                            anchor = arg;
                    } else if (rest[i] == QLatin1Char('"')) {
                        const int end = rest.indexOf(QLatin1Char('"'), i + 1);
                        if (target.isEmpty())
                            target = rest.mid(i + 1, end < 0 ? -1 : end - i - 1);
                        i = end < 0 ? int(rest.size()) : end + 1;
                    } else if (!rest[i].isSpace() && target.isEmpty()) {
                        int end = i;
                        while (end < rest.size() && !rest[end].isSpace())
                            ++end;
                        target = rest.mid(i, end - i);
                        i = end;
                    } else {
                        ++i;
                    }
                }
                if (!anchor.isEmpty())
                    target += QLatin1Char('#') + anchor;
                // The link is part of the state, so it covers the text of the result, nested
                // groups included, and ends when the result's group closes.
                s.href = target;
            }
        }
        // Page fields count only inside a part. In the body the result stored in the file is kept
        // as ordinary text.
        if (s.field >= 0 && inPart()) {
            // PAGE and NUMPAGES in a header, footer or note show the page's numbers.
            const QString name = m_fields[s.field].instruction.trimmed().section(QLatin1Char(' '), 0, 0).toUpper();
            if (name == QLatin1String("PAGE"))
                s.pageField = FieldPage;
            else if (name == QLatin1String("NUMPAGES") || name == QLatin1String("SECTIONPAGES"))
                s.pageField = FieldNumPages;
        }
        s.opened = Opened::FieldResult;
        break;
    case kwObject: break; // its \result shows; \objdata is skipped
    case kwResult: break;

    // --- special characters
    case kwEmdash: deliver(QString(QChar(0x2014))); break;
    case kwEndash: deliver(QString(QChar(0x2013))); break;
    case kwEmspace: deliver(QString(QChar(0x2003))); break;
    case kwEnspace: deliver(QString(QChar(0x2002))); break;
    case kwQmspace: deliver(QString(QChar(0x2005))); break;
    case kwBullet: deliver(QString(QChar(0x2022))); break;
    case kwLquote: deliver(QString(QChar(0x2018))); break;
    case kwRquote: deliver(QString(QChar(0x2019))); break;
    case kwLdblquote: deliver(QString(QChar(0x201C))); break;
    case kwRdblquote: deliver(QString(QChar(0x201D))); break;
    case kwZwj: deliver(QString(QChar(0x200D))); break;
    case kwZwnj: deliver(QString(QChar(0x200C))); break;
    case kwLtrmark: case kwRtlmark: break;

    // --- headers, footers, footnotes
    case kwHeader: case kwHeaderl: case kwHeaderr: case kwHeaderf:
    case kwFooter: case kwFooterl: case kwFooterr: case kwFooterf: {
        if (s.dest != Dest::Text) {
            s.dest = Dest::Skip;
            break;
        }
        const bool footer = kw == kwFooter || kw == kwFooterl || kw == kwFooterr || kw == kwFooterf;
        // \header and \headerr share the default slot, as do \footer and \footerr; left and first
        // pages have slots of their own.
        int slot = SlotDefault;
        if (kw == kwHeaderl || kw == kwFooterl)
            slot = SlotLeft;
        else if (kw == kwHeaderf || kw == kwFooterf)
            slot = SlotFirst;
        PartTarget target = footer ? PartTarget::Footer : PartTarget::Header;
        // The first section's parts make the pages; a second group for the
        // same slot (\header and \headerr) adds to it, as LibreOffice reads it.
        if (inPart() || m_sectionCount > 0)
            target = PartTarget::Discard;
        // A part to be discarded is still read in full, so the body is set aside and its text
        // cannot leak into the page. s stays usable after the call because beginPart does not
        // touch the state stack. Marking the group as a part makes closeGroup bring the body back.
        beginPart(target, slot);
        s.opened = Opened::Part;
        break;
    }
    case kwFootnote:
        if (s.dest != Dest::Text) {
            s.dest = Dest::Skip;
            break;
        }
        if (inPart()) {
            beginPart(PartTarget::Discard, 0);
        } else {
            // The index is taken when the note begins, so notes are numbered in the order they
            // appear. The empty entry reserves the place that endPart fills.
            const int index = int(m_notes.size());
            m_notes.emplace_back();
            // The note belongs to the mark just before it; a note without
            // one gets a mark of its own here.
            auto pending = std::find_if(m_para.runs.rbegin(), m_para.runs.rend(),
                                        [](const Run& r) { return r.note == kMarkPending; });
            if (pending != m_para.runs.rend()) {
                pending->note = index;
            } else {
                Run mark{QString(QChar::ObjectReplacementCharacter), charFormat(s.chr, s.href), -1, index};
                m_para.runs.push_back(std::move(mark));
            }
            // Must come after the mark is settled: beginPart moves the current paragraph away, and
            // the mark belongs to that paragraph and not to the note.
            beginPart(PartTarget::Note, index);
        }
        s.opened = Opened::Part;
        break;
    case kwChftn:
        if (s.dest != Dest::Text || s.chr.hidden)
            break;
        // The same word means two things: inside a note it shows the note's own number, and in the
        // body it is the mark, which waits for the \footnote that follows to give it an index. In
        // a header or footer it is ignored.
        if (inNote()) {
            addText(QStringLiteral("1"), FieldNoteNumber);
        } else if (!inPart()) {
            Run mark{QString(QChar::ObjectReplacementCharacter), charFormat(s.chr, s.href), -1, kMarkPending};
            m_para.runs.push_back(std::move(mark));
        }
        break;
    case kwChpgn:
        if (s.dest == Dest::Text)
            addText(QStringLiteral("1"), inPart() ? FieldPage : FieldNone);
        break;
    case kwFtnsep: // the rule above the notes: drawn as word processors draw it
        m_noteRule = true;
        s.dest = Dest::Skip;
        break;
    case kwTitlepg: if (m_sectionCount == 0) m_titlePage = on; break;
    case kwFacingp: m_facingPages = on; break;
    // A bare \headery says nothing and leaves the distance as it was, so the parameter must be
    // present; 0 is accepted.
    case kwHeadery: if (m_sectionCount == 0 && hasParam) m_headerY = std::clamp(p, 0, 31680); break;
    case kwFootery: if (m_sectionCount == 0 && hasParam) m_footerY = std::clamp(p, 0, 31680); break;

    case kwSkipDest:
        s.dest = Dest::Skip;
        break;
    default:
        break;
    }
}

void RtfParser::controlSymbol(char c)
{
    if (st().dest == Dest::Skip)
        return;
    switch (c) {
    case '*':
        m_star = true;
        return;
    case '\\': case '{': case '}':
        // An escaped brace or backslash is an ordinary character. It joins the waiting bytes
        // without a flush, so text around it is decoded in one piece.
        textByte(static_cast<unsigned char>(c));
        return;
    default:
        break;
    }
    flushBytes();
    switch (c) {
    case '~': deliver(QString(QChar(0x00A0))); break;
    case '-': deliver(QString(QChar(0x00AD))); break;
    case '_': deliver(QString(QChar(0x2011))); break;
    case '|': case ':': break;
    case '\t': deliver(QStringLiteral("\t")); break;
    default: break;
    }
}

// Collects bytes and does not decode them at once, because in some code pages one character takes
// two: in Shift_JIS \'8a\'bf is a single character. The two reach the decoder together as long as
// nothing between them causes a flush.
void RtfParser::hexByte(unsigned char b)
{
    const Dest d = st().dest;
    if (d == Dest::Skip)
        return;
    if (d == Dest::Pict) {
        // \'hh inside picture data is unusual; take the byte as data.
        if (st().pict >= 0)
            m_pictures[st().pict].data.append(char(b));
        return;
    }
    if (d == Dest::FontTable) {
        if (m_currentFont >= 0)
            m_fonts[m_currentFont].nameBytes.append(char(b));
        return;
    }
    const int cp = codePageNow();
    // The buffer has one code page for all its bytes, so the old ones must go out before the page
    // changes. textByte keeps the same rule.
    if (cp != m_bytesCodePage && !m_bytes.isEmpty())
        flushBytes();
    m_bytesCodePage = cp;
    m_bytes.append(char(b));
}

// Sorts the byte by destination. Picture digits, colour entries and font names are used on the
// spot, names in the style, list and shape destinations are dropped, and the rest waits in m_bytes
// for flushBytes. Text also cancels a \* that no control word followed.
void RtfParser::textByte(unsigned char b)
{
    m_star = false;
    State& s = st();
    switch (s.dest) {
    case Dest::Skip:
        return;
    case Dest::Pict:
        pictureData(b);
        return;
    case Dest::ColorTable:
        if (b == ';') {
            // An entry with no component at all becomes an invalid colour, which charFormat leaves
            // unset. If only some are given, the others count as 0, so \red255; is pure red. Each
            // semicolon adds one entry, and that keeps the indices used by \cf and \cb in step.
            if (m_red < 0 && m_green < 0 && m_blue < 0)
                m_colours.push_back(QColor());
            else
                m_colours.push_back(QColor(std::max(0, m_red), std::max(0, m_green), std::max(0, m_blue)));
            m_red = m_green = m_blue = -1;
        }
        return;
    case Dest::FontTable:
        if (m_currentFont < 0)
            return;
        if (b == ';') {
            FontDef& f = m_fonts[m_currentFont];
            if (f.name.isEmpty() || !f.nameBytes.isEmpty())
                f.name += decodeCp1252(f.nameBytes).trimmed();
            f.nameBytes.clear();
            f.name = f.name.trimmed();
        } else {
            m_fonts[m_currentFont].nameBytes.append(char(b));
        }
        return;
    case Dest::StyleSheet: case Dest::ListTable: case Dest::ListOverrideTable: case Dest::ShapeInst:
        return;
    default:
        break;
    }
    const int cp = codePageNow();
    if (cp != m_bytesCodePage && !m_bytes.isEmpty())
        flushBytes();
    m_bytesCodePage = cp;
    m_bytes.append(char(b));
}

// The most specific source wins: the font's \cpg, then its charset, then its name, then the
// document's code page. The numbers 42 and 43 only choose between the two symbol mappings in
// decodeSymbol, and 43 stands for Wingdings. A font with charset 2 is told apart by its name.
int RtfParser::codePageNow() const
{
    const auto it = m_fonts.find(st().chr.font);
    if (it != m_fonts.end()) {
        if (it->second.codePage > 0)
            return it->second.codePage;
        if (it->second.charset >= 0) {
            if (it->second.charset == 2)
                return it->second.name.contains(QLatin1String("Wingdings"), Qt::CaseInsensitive) ? 43 : 42;
            return codePageOfCharset(it->second.charset, m_ansiCodePage);
        }
        if (it->second.name.compare(QLatin1String("Symbol"), Qt::CaseInsensitive) == 0)
            return 42;
        if (it->second.name.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive))
            return 43;
    }
    return m_ansiCodePage;
}

void RtfParser::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    QByteArray bytes;
    // The buffer is emptied before the text is delivered, so the same bytes cannot go out twice.
    std::swap(bytes, m_bytes);
    const int cp = m_bytesCodePage;
    QString text;
    if (cp == 1252 || cp == 0) {
        text = decodeCp1252(bytes);
    } else if (cp == 42 || cp == 43) {
        text = decodeSymbol(bytes, cp == 43);
    } else if (const char16_t* high = singleByteCodePageHigh(cp)) {
        text = decodeSingleByte(bytes, high);
    } else if (const char* name = codecName(cp)) {
        // Decoders are made once per code page. m_decoderStore owns them and m_decoders holds
        // plain pointers, which stay good when the store grows because the objects themselves do
        // not move. A decoder that turns out invalid is kept as well, so its codec is not searched
        // for again, and its text is read as Windows-1252.
        QStringDecoder* dec = m_decoders.value(cp, nullptr);
        if (!dec) {
            m_decoderStore.push_back(std::make_unique<QStringDecoder>(name, QStringDecoder::Flag::Stateless));
            dec = m_decoderStore.back().get();
            m_decoders.insert(cp, dec);
        }
        if (dec->isValid()) {
            text = dec->decode(bytes);
            dec->resetState();
        } else {
            text = decodeCp1252(bytes);
        }
    } else {
        text = decodeCp1252(bytes);
    }
    deliver(text);
}

void RtfParser::deliver(const QString& text)
{
    if (text.isEmpty())
        return;
    State& s = st();
    switch (s.dest) {
    case Dest::Text:
    case Dest::ListText:
        addText(text);
        break;
    case Dest::LevelText:
        // Bounds the text a damaged file can pile up. The test looks at the length before adding,
        // so the last piece may go past 64.
        if (m_levelText.size() < 64)
            m_levelText += text;
        break;
    case Dest::FieldInst:
        if (s.field >= 0)
            m_fields[s.field].instruction += text;
        break;
    case Dest::FontTable:
        if (m_currentFont >= 0) {
            FontDef& f = m_fonts[m_currentFont];
            // The bytes collected so far come before this character, so they are decoded into the
            // name first to keep the order. A semicolon ends the name.
            f.name += decodeCp1252(f.nameBytes);
            f.nameBytes.clear();
            for (QChar ch : text) {
                if (ch == QLatin1Char(';'))
                    break;
                f.name += ch;
            }
        }
        break;
    default:
        break;
    }
}

// Consecutive pieces of text mostly share their format, so the last one made is kept and returned
// when both the properties and the link are the same. Properties at their default, such as no
// underline, are left unset, which keeps the formats of like text equal for addText to merge.
QTextCharFormat RtfParser::charFormat(const CharProps& c, const QString& href)
{
    if (m_haveLast && c == m_lastProps && href == m_lastHref)
        return m_lastFormat;
    QTextCharFormat f;
    QString family = fontName(c.font);
    if (family.isEmpty())
        family = m_defaultFamily; // no font table
    if (!family.isEmpty())
        f.setFontFamilies(QStringList{family});
    f.setFontPointSize(c.halfPoints / 2.0);
    f.setFontWeight(c.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(c.italic);
    if (c.strike)
        f.setFontStrikeOut(true);
    if (c.underline != QTextCharFormat::NoUnderline)
        f.setUnderlineStyle(QTextCharFormat::UnderlineStyle(c.underline));
    if (c.vertical == 1)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (c.vertical == 2)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    // When both are on, full capitals win over small capitals.
    if (c.caps)
        f.setFontCapitalization(QFont::AllUppercase);
    else if (c.smallCaps)
        f.setFontCapitalization(QFont::SmallCaps);
    const QColor fg = colour(c.fg);
    // Index 0 is normally the automatic colour, which is invalid, and the property is then left
    // out so that the document's own default applies.
    if (fg.isValid())
        f.setForeground(fg);
    const QColor bg = colour(c.bg);
    if (bg.isValid())
        f.setBackground(bg);
    if (!href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(href);
    }
    m_lastProps = c;
    m_lastHref = href;
    m_lastFormat = f;
    m_haveLast = true;
    return f;
}

// Adds text to the paragraph or to its list number and joins it to the last run when the format is
// equal, so "ab" in two pieces is one run. Pictures, note marks and field text do not merge: their
// runs stand for something other than their characters. Hidden text is dropped here.
void RtfParser::addText(const QString& text, int field)
{
    const State& s = st();
    if (s.chr.hidden)
        return;
    std::vector<Run>& runs = s.dest == Dest::ListText ? m_para.listText : m_para.runs;
    QTextCharFormat f = charFormat(s.chr, s.href);
    // Inside the result of a page field the text passes as the field's, so the mark need not be
    // given by each caller.
    if (field == FieldNone && s.pageField != FieldNone && inPart())
        field = s.pageField;
    if (field != FieldNone)
        f.setProperty(kPageField, field);
    if (!runs.empty() && runs.back().picture < 0 && runs.back().note == -1 && runs.back().format == f
        && field == FieldNone)
        runs.back().text += text;
    else
        runs.push_back(Run{text, f, -1});
}

// ---------------------------------------------------------------------------
// Pictures

void RtfParser::pictureData(unsigned char b)
{
    // Two hex digits make a byte: "4" waits in nibble, and "D" completes 4 * 16 + 13 = 77. The
    // waiting digit is kept in the picture itself, so line breaks between the two digits do no
    // harm. A single digit left over at the end adds nothing.
    if (st().pict < 0)
        return;
    Picture& p = m_pictures[st().pict];
    int v;
    if (b >= '0' && b <= '9')
        v = b - '0';
    else if (b >= 'a' && b <= 'f')
        v = b - 'a' + 10;
    else if (b >= 'A' && b <= 'F')
        v = b - 'A' + 10;
    else
        return; // blanks and line breaks between the digits
    if (p.nibble < 0) {
        p.nibble = v;
    } else {
        p.data.append(char(p.nibble * 16 + v));
        p.nibble = -1;
    }
}

// Turns the collected data into an image, works out its size in twips and puts it into the current
// paragraph as a run. A picture that is skipped, empty or unreadable makes no run, and only the
// unreadable one is reported.
void RtfParser::finishPicture(int index)
{
    if (index < 0 || index >= int(m_pictures.size()))
        return;
    Picture& p = m_pictures[index];
    if (p.skip || p.data.isEmpty())
        return;
    p.decoded = DecodePicture(p.kind, p.data);
    // The raw bytes are not needed once decoded. squeeze gives their memory back, so a file with
    // many pictures does not hold them twice.
    p.data.clear();
    p.data.squeeze();
    if (p.decoded.image.isNull()) {
        m_result.problems << QStringLiteral("a picture could not be read");
        return;
    }
    const QImage& img = p.decoded.image;
    double w = 0, h = 0;
    // The size comes from the first source that has both sides: the size the file asks for, the
    // one found in the picture's data, a WMF's extent, and last the pixels. A WMF extent of 2540
    // is one inch, so it gives 1440 twips; 96 pixels give 96 * 15 = 1440 as well.
    if (p.goalw > 0 && p.goalh > 0) {
        w = p.goalw;
        h = p.goalh;
    } else if (!p.decoded.naturalTwips.isEmpty()) {
        w = p.decoded.naturalTwips.width();
        h = p.decoded.naturalTwips.height();
    } else if (p.kind == PictureKind::Wmf && p.picw > 0 && p.pich > 0) {
        w = p.picw * 1440.0 / 2540.0; // 0.01 mm
        h = p.pich * 1440.0 / 2540.0;
    } else {
        w = img.width() * 15.0; // pixels at 96 dpi
        h = img.height() * 15.0;
    }
    // A scale of 0 or below says nothing: the picture's own size.
    w = w * (p.scalex > 0 ? std::min(p.scalex, 10000) : 100) / 100.0;
    // The scale is a percentage applied to whichever size was chosen: 2880 at 50 gives 1440. It is
    // capped at 10000, and each side ends up at least 15 twips, so the picture cannot vanish.
    h = h * (p.scaley > 0 ? std::min(p.scaley, 10000) : 100) / 100.0;
    // (the build phase fits it to the page)
    p.sizeTwips = QSizeF(std::max(w, 15.0), std::max(h, 15.0));

    // The picture becomes a run of the paragraph (the group's parent holds
    // the character format it is written in).
    State& s = st();
    if (s.dest == Dest::ShapeInst) {
        m_shapeHadPicture = true;
    }
    Run run;
    // The single placeholder character gives the picture a place in the text; the index is what
    // links the run to m_pictures.
    run.text = QString(QChar::ObjectReplacementCharacter);
    run.format = charFormat(s.chr, s.href);
    run.picture = index;
    m_para.runs.push_back(std::move(run));
}

// ---------------------------------------------------------------------------
// Paragraphs and tables

void RtfParser::placeItem(Item item, int level)
{
    // Level 0 is the body, or the part being read. The table of level n is m_tables[n - 1], so
    // that many tables must be open already; callers see to it with openTablesTo.
    if (level <= 0) {
        m_body.push_back(std::move(item));
        return;
    }
    OpenTable& t = m_tables[level - 1];
    t.cell.items.push_back(std::move(item));
    t.cellHasContent = true;
}

// Closes tables from the innermost outwards. A cell or row left unfinished is completed, so its
// text is kept, and the table then becomes an item in the cell one level down, or in the body.
// endParagraph and endRow call this before they add anything, which keeps a nested table ahead of
// the text that follows it.
void RtfParser::closeTablesAbove(int level)
{
    while (int(m_tables.size()) > level) {
        OpenTable open = std::move(m_tables.back());
        m_tables.pop_back();
        if (open.cellHasContent || !open.row.cells.empty()) {
            if (open.cellHasContent)
                open.row.cells.push_back(std::move(open.cell));
            // The table is already off the stack, so its level is the new size plus one. Closing
            // from two tables to one leaves size 1, reads definition 2 and places the table into
            // the cell of level 1.
            open.row.def = m_rowDefs[int(m_tables.size()) + 1];
            open.table.rows.push_back(std::move(open.row));
        }
        // A table that was opened but got no row disappears without a trace.
        if (open.table.rows.empty())
            continue;
        Item item;
        item.table = std::make_unique<Table>(std::move(open.table));
        placeItem(std::move(item), int(m_tables.size()));
    }
}

void RtfParser::openTablesTo(int level)
{
    while (int(m_tables.size()) < level)
        m_tables.emplace_back();
}

// The paragraph's level decides where it goes: deeper tables are closed first and missing ones
// opened, so the first paragraph outside a table is what ends that table. The properties are
// copied from the state, which keeps them, so the next paragraph has the same ones until it
// changes them.
void RtfParser::endParagraph()
{
    const ParaProps& props = st().para;
    const int level = props.level();
    closeTablesAbove(level);
    openTablesTo(level);
    auto para = std::make_unique<Para>(std::move(m_para));
    para->props = props;
    para->markFormat = charFormat(st().chr, QString());
    para->pageBreakBefore = m_pendingPageBreak || props.pageBreakBefore;
    // The break was taken over by the line above and must be cleared, or the following paragraphs
    // would start new pages too.
    m_pendingPageBreak = false;
    m_para = Para{};
    if (!para->runs.empty())
        m_anything = true;
    Item item;
    item.para = std::move(para);
    placeItem(std::move(item), level);
}

void RtfParser::endCell(int level)
{
    // The text before \cell is the cell's last paragraph.
    ParaProps& props = st().para;
    // The level is written into the state and not just used here, so endParagraph places the text
    // in the cell.
    if (props.level() < level) {
        // \cell without \intbl: take it as a cell all the same
        props.inTable = true;
        if (level > 1)
            props.itap = level;
    }
    // Called even when there is no text, so a cell has at least one paragraph. If that paragraph
    // lay deeper than this cell, the calls below fold the nested table into the cell before the
    // cell is closed.
    endParagraph();
    closeTablesAbove(level);
    openTablesTo(level);
    OpenTable& t = m_tables[level - 1];
    t.row.cells.push_back(std::move(t.cell));
    // The old cell was moved from; a new one makes sure the next cell starts empty.
    t.cell = Cell{};
    t.cellHasContent = false;
}

void RtfParser::endRow(int level)
{
    // Text between the last \cell and \row has no cell of its own; it becomes one more cell rather
    // than being lost or joining the next row.
    if (m_para.hasContent()) {
        ParaProps& props = st().para;
        if (props.level() < level) {
            props.inTable = true;
            if (level > 1)
                props.itap = level;
        }
        endCell(level);
    }
    closeTablesAbove(level);
    openTablesTo(level);
    OpenTable& t = m_tables[level - 1];
    // After the tables above were closed, a nested table may have landed in a cell that no \cell
    // ended. It is kept as the row's last cell.
    if (t.cellHasContent) {
        t.row.cells.push_back(std::move(t.cell));
        t.cell = Cell{};
        t.cellHasContent = false;
    }
    // Copied and not moved, since the next row may rely on the same definition. A row without
    // cells is still kept if its definition has some.
    t.row.def = m_rowDefs[level];
    if (!t.row.cells.empty() || !t.row.def.cells.empty())
        t.table.rows.push_back(std::move(t.row));
    t.row = Row{};
}

bool RtfParser::inNote() const
{
    // Looks at the innermost part only, so it is false inside a part that is itself nested in a
    // note.
    return !m_saved.empty() && m_saved.back().target == PartTarget::Note;
}

// Puts the body aside and starts the part with an empty model, so its paragraphs, tables and row
// definitions do not mix with the body's. Saved bodies form a stack, and endPart takes off the
// last. Character and paragraph settings are not saved here, because the group stack restores
// them.
void RtfParser::beginPart(PartTarget target, int slot)
{
    SavedBody saved;
    saved.para = std::move(m_para);
    saved.body = std::move(m_body);
    saved.tables = std::move(m_tables);
    saved.rowDefs = std::move(m_rowDefs);
    saved.pendingPageBreak = m_pendingPageBreak;
    saved.target = target;
    saved.slot = slot;
    m_saved.push_back(std::move(saved));
    m_para = Para{};
    m_body.clear();
    m_tables.clear();
    m_rowDefs.clear();
    m_pendingPageBreak = false;
}

// Must run while the part's state is on top, since endParagraph reads it. The last paragraph and
// any open tables are brought into m_body first, as m_body is the part's until it is moved out
// below; only then is the saved body put back.
void RtfParser::endPart()
{
    if (m_saved.empty())
        return;
    if (m_para.hasContent() || !m_para.listText.empty())
        endParagraph();
    closeTablesAbove(0);
    std::vector<Item> items = std::move(m_body);
    SavedBody saved = std::move(m_saved.back());
    m_saved.pop_back();
    m_para = std::move(saved.para);
    m_body = std::move(saved.body);
    m_tables = std::move(saved.tables);
    m_rowDefs = std::move(saved.rowDefs);
    m_pendingPageBreak = saved.pendingPageBreak;
    switch (saved.target) {
    case PartTarget::Header:
    case PartTarget::Footer: {
        // Items are added to what the slot holds, while a note's items replace its empty entry.
        // The flag is set even when the group was empty, so a header that is present but blank can
        // be told from none at all.
        std::vector<Item>& slot = (saved.target == PartTarget::Header ? m_headers : m_footers)[saved.slot];
        for (Item& item : items)
            slot.push_back(std::move(item));
        (saved.target == PartTarget::Header ? m_hasHeader : m_hasFooter)[saved.slot] = true;
        break;
    }
    case PartTarget::Note:
        if (saved.slot >= 0 && saved.slot < int(m_notes.size()))
            m_notes[size_t(saved.slot)] = std::move(items);
        break;
    case PartTarget::Discard:
        break;
    }
}

// The text may end without a \par, so what is left becomes the last paragraph. With nothing left
// none is added, and a file that ends in \par gets no extra blank one. Closing to level 0 moves
// tables still open into the body.
void RtfParser::finish()
{
    if (m_para.hasContent() || !m_para.listText.empty())
        endParagraph();
    closeTablesAbove(0);
}


} // namespace rtf_reader_detail

using rtf_reader_detail::RtfParser;


// The parser holds references to all three objects and exists only during this call. Problems and
// damage do not stop the reading; they come back in the result beside whatever was read.
RtfReadResult ReadRtf(const QByteArray& rtf, QTextDocument& doc)
{
    RtfReadResult result;
    RtfParser parser(rtf, doc, result);
    parser.run();
    return result;
}

RtfReadResult ReadRtfFile(const QString& path, QTextDocument& doc)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        RtfReadResult result;
        // When the file cannot be opened, the document is emptied and given the default page, so
        // that what it showed before does not pass for the file's content. The result says why.
        doc.clear();
        ClearPageParts(doc);
        ApplyPageSetup(doc, DefaultPageSetup());
        result.problems << QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    return ReadRtf(file.readAll(), doc);
}

} // namespace production
