/*
 * Makes product 2 current, then walks its detail rows and stores each existing file in the row's
 * RTF field, one posted edit per row.
 */
#include "catalogue/template_loader.h"

#include <QFileInfo>

#include "app/datamodule.h"

QString TributiTemplatePath(const QString& appDir, int idManif)
{
    // appDir must end with a separator, as none is added. Id 7 gives tributi_07.rtf, id 123
    // tributi_123.rtf.
    return appDir + QStringLiteral("modelli2014/tributi/tributi_%1.rtf").arg(idManif, 2, 10, QLatin1Char('0'));
}

TLoaderResult LoadTributiTemplates(Tdm& data)
{
    TLoaderResult result;
    // The product list keeps showing its previous product; the template
    // list follows _PRATICHE.
    if (!data.ttPRATICHE.Locate("ID_PRATICA", 2))
        return result;
    result.ProductFound = true;
    TStoreTable& manif = data.ttMANIF;
    manif.DisableControls();
    // The destructor switches the controls on again on every way out, the rethrow below included.
    struct Enable {
        TStoreTable& t;
        ~Enable() { t.EnableControls(); }
    } enable{manif};
    for (manif.First(); !manif.Eof(); manif.Next()) {
        const QString path = TributiTemplatePath(data.AppDir, manif.AsInteger("ID_MANIF"));
        if (!QFileInfo::exists(path))
            continue;
        manif.Edit();
        try {
            manif.LoadBlobFromFile("RTF", path);
            manif.Post();
        } catch (...) {
            manif.Cancel();
            throw;
        }
        ++result.Loaded;
    }
    return result;
}
