/*
 * Turns the text of update.inf into a TUpdateControlFile and back. Parse works in two passes: it
 * first collects all lines into a map of sections, then picks out the keys it knows and checks
 * them, ignoring unknown sections and keys. The first problem throws EUpdateError, so a caller
 * gets a fully checked result or none. IsSafeName decides which file names are allowed, and
 * reading the plan and the journal relies on the same rule.
 */
#include "maintenance/update_control_file.h"

#include <map>

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include "maintenance/version_rule.h"

namespace {

using Section = std::map<QString, QString>;  // lower-case key -> value

std::string lineText(int line) { return "update.inf line " + std::to_string(line); }

// Accepts lower-case digits only, so callers must lower the case first.
bool isHexDigest(const QByteArray& s)
{
    if (s.size() != 64)
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The length test keeps the fixed width, and fromString rejects impossible days such as
// 31/02/2024.
bool isDate(const QString& s) { return s.size() == 10 && QDate::fromString(s, "dd/MM/yyyy").isValid(); }
bool isTime(const QString& s) { return s.size() == 5 && QTime::fromString(s, "hh:mm").isValid(); }

// key must be given in lower case, as Parse stores it. Null means the key is absent, while "key="
// gives a pointer to an empty string. The pointer is valid as long as the section is.
const QString* find(const Section& section, const char* key)
{
    auto it = section.find(QString::fromLatin1(key));
    return it == section.end() ? nullptr : &it->second;
}

// Treats an empty value like a missing key.
QString required(const Section& section, const QString& sectionName, const char* key)
{
    const QString* value = find(section, key);
    if (!value || value->isEmpty())
        throw EUpdateError("update.inf: [" + sectionName.toStdString() + "] has no " + key);
    return *value;
}

// True for a name part that Windows would take for something else: a trailing
// dot or blank (dropped by Windows), a device name with or without an
// extension, or an 8.3 short name that may alias another entry.
bool isWindowsAlias(const QString& part)
{
    if (part.endsWith('.') || part.endsWith(' '))
        return true;
    // The three code points are the superscript digits 1, 2 and 3, which Windows accepts in port
    // names. After the device name only blanks and an extension may follow: "nul", "COM1.txt" and
    // "aux .log" match, "console" does not.
    static const QRegularExpression device("^(CON|PRN|AUX|NUL|COM[1-9\\x{00B9}\\x{00B2}\\x{00B3}]|"
                                           "LPT[1-9\\x{00B9}\\x{00B2}\\x{00B3}])( *)(\\..*)?$",
                                           QRegularExpression::CaseInsensitiveOption);
    if (device.match(part).hasMatch())
        return true;
    // Wider than real short names: besides "PROGRA~1" it also refuses "notes~2.txt".
    static const QRegularExpression shortName("~[0-9]");
    return shortName.match(part).hasMatch();
}

} // namespace

bool TUpdateControlFile::IsSafeName(const QString& name)
{
    if (name.isEmpty() || name.size() > 255 || name.startsWith('/'))
        return false;
    // A backslash separates folders on Windows, and a colon marks a drive or a stream. A line
    // feed, among the control characters, would split a line of the plan or the journal.
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QChar(0x7f) || c == '\\' || c == ':')
            return false;
    const QStringList parts = name.split('/');
    // An empty part comes from a doubled or trailing slash: "data/" splits into "data" and "".
    // Refusing ".." keeps the path from climbing out of the program folder.
    for (const QString& p : parts)
        if (p.isEmpty() || p == "." || p == ".." || p.trimmed() != p || isWindowsAlias(p))
            return false;
    // Otherwise an update could write over its own journal and backups. Only the first part
    // counts, so "docs/_update" is allowed.
    if (parts.front().compare(QLatin1String(UpdateStagingFolder), Qt::CaseInsensitive) == 0)
        return false;
    return true;
}

TUpdateControlFile TUpdateControlFile::Parse(const QByteArray& text)
{
    if (text.size() > MaxControlFileSize)
        throw EUpdateError("update.inf is larger than 1 MiB");
    std::map<QString, Section> sections;
    Section* current = nullptr;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Trimming also drops the carriage return of Windows line ends.
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            if (!line.endsWith(']') || line.size() < 3)
                throw EUpdateError(lineText(lineNo) + ": bad section header");
            const QString name = line.mid(1, line.size() - 2).trimmed().toLower();
            if (sections.count(name))
                throw EUpdateError(lineText(lineNo) + ": section [" + name.toStdString() + "] given twice");
            // The pointer stays valid while further sections are added, because std::map does not
            // move its elements.
            current = &sections[name];
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Covers both a missing "=" (-1) and an empty key (0). The first "=" separates, so
        // "validateparam=a=b" has the value "a=b".
        if (eq <= 0)
            throw EUpdateError(lineText(lineNo) + ": expected KEY=VALUE");
        if (!current)
            throw EUpdateError(lineText(lineNo) + ": key outside a section");
        const QString key = line.left(eq).trimmed().toLower();
        if (current->count(key))
            throw EUpdateError(lineText(lineNo) + ": key " + key.toStdString() + " given twice");
        (*current)[key] = line.mid(eq + 1).trimmed();
    }

    TUpdateControlFile result;
    // These values are only copied here; version and expires are checked at the end, after the
    // files.
    if (auto it = sections.find("update"); it != sections.end()) {
        if (const QString* v = find(it->second, "version"))
            result.Version = *v;
        if (const QString* v = find(it->second, "date"))
            result.Date = *v;
        if (const QString* v = find(it->second, "time"))
            result.Time = *v;
        if (const QString* v = find(it->second, "expires"))
            result.Expires = *v;
    }

    // The section's presence alone sets HasCustom, even when it has no keys, so ToText writes it
    // again.
    if (auto it = sections.find("custom"); it != sections.end()) {
        result.HasCustom = true;
        if (const QString* v = find(it->second, "validatemsg"))
            result.ValidateMsg = *v;
        if (const QString* v = find(it->second, "validateparam"))
            result.ValidateParam = *v;
    }
    auto filesIt = sections.find("files");
    if (filesIt == sections.end())
        throw EUpdateError("update.inf has no [files] section");
    bool ok = false;
    // The count decides which sections are read: with count=2, [file1] and [file2] must exist and
    // a [file3] is ignored.
    const int count = required(filesIt->second, "files", "count").toInt(&ok);
    if (!ok || count < 0 || count > MaxFileCount)
        throw EUpdateError("update.inf: [files] count is not a number from 0 to 10000");
    std::map<QString, int> seen;
    for (int n = 1; n <= count; ++n) {
        const QString sectionName = QString("file%1").arg(n);
        auto it = sections.find(sectionName);
        if (it == sections.end())
            throw EUpdateError("update.inf: [" + sectionName.toStdString() + "] is missing");
        const Section& s = it->second;
        TUpdateFile f;
        f.Name = required(s, sectionName, "name");
        if (!IsSafeName(f.Name))
            throw EUpdateError("update.inf: [" + sectionName.toStdString() + "] name '" + f.Name.toStdString()
                               + "' is not a file inside the program folder");
        // Compared in lower case because "App.exe" and "app.exe" are the same file on Windows.
        if (seen.count(f.Name.toLower()))
            throw EUpdateError("update.inf: the file '" + f.Name.toStdString() + "' is listed twice");
        seen[f.Name.toLower()] = n;
        const QString size = required(s, sectionName, "size");
        f.Size = size.toLongLong(&ok);
        // toLongLong accepts a leading plus sign, so "+12" has to be refused separately.
        if (!ok || f.Size < 0 || f.Size > MaxFileSize || size.startsWith('+'))
            throw EUpdateError("update.inf: [" + sectionName.toStdString() + "] size is not a byte count up to 1 GiB");
        // Lower case matches what FileSha256 returns, so the two can be compared byte by byte. A
        // character outside Latin-1 turns into "?" and fails the digit test.
        f.Sha256 = required(s, sectionName, "sha256").toLatin1().toLower();
        if (!isHexDigest(f.Sha256))
            throw EUpdateError("update.inf: [" + sectionName.toStdString() + "] sha256 is not 64 hexadecimal digits");
        // The date and time of a file are optional. An empty value counts as absent, which ToText
        // relies on when it writes "date=" for a file without one.
        if (const QString* v = find(s, "date"); v && !v->isEmpty()) {
            if (!isDate(*v))
                throw EUpdateError("update.inf: [" + sectionName.toStdString() + "] date is not dd/mm/yyyy");
            f.Date = *v;
        }
        if (const QString* v = find(s, "time"); v && !v->isEmpty()) {
            if (!isTime(*v))
                throw EUpdateError("update.inf: [" + sectionName.toStdString() + "] time is not hh:nn");
            f.Time = *v;
        }
        // Only the exact value "1" sets the flag; any other value leaves the file not executable.
        if (const QString* v = find(s, "exec"))
            f.Executable = (*v == "1");
        result.Files.push_back(std::move(f));
    }
    // The release's version and the last day the file is valid are required.
    TVersionNumber version;
    if (result.Version.isEmpty())
        throw EUpdateError("update.inf: [update] has no version");
    if (!ParseReleaseVersion(result.Version.toStdString(), version))
        throw EUpdateError("update.inf: [update] version '" + result.Version.toStdString()
                           + "' is not MAJOR.MINOR with parts from 0 to 65535");
    if (result.Expires.isEmpty())
        throw EUpdateError("update.inf: [update] has no expires date");
    // Only the form of the date is checked here, not whether the day has passed.
    if (!isDate(result.Expires))
        throw EUpdateError("update.inf: [update] expires is not dd/mm/yyyy");
    return result;
}

// Writes the fields as they are, without the checks Parse makes, so wrong values show only when
// the text is read back.
QByteArray TUpdateControlFile::ToText() const
{
    QString t;
    t += "; Coriva update control file: its signature is update.inf.sig\n";
    t += "[update]\n";
    t += "version=" + Version + "\n";
    t += "date=" + Date + "\n";
    t += "time=" + Time + "\n";
    t += "expires=" + Expires + "\n\n";
    if (HasCustom) {
        t += "[custom]\n";
        t += "validatemsg=" + ValidateMsg + "\n";
        t += "validateparam=" + ValidateParam + "\n\n";
    }
    t += "[files]\n";
    t += QString("count=%1\n").arg(Files.size());
    for (std::size_t i = 0; i < Files.size(); ++i) {
        const TUpdateFile& f = Files[i];
        // Sections are numbered from 1, as Parse expects: Files[0] becomes [file1].
        t += QString("\n[file%1]\n").arg(i + 1);
        t += "name=" + f.Name + "\n";
        t += QString("size=%1\n").arg(f.Size);
        t += "sha256=" + QString::fromLatin1(f.Sha256) + "\n";
        t += "date=" + f.Date + "\n";
        t += "time=" + f.Time + "\n";
        if (f.Executable)
            t += "exec=1\n";
    }
    return t.toUtf8();
}
