#pragma once
// The template loader (button "loadRTF", for preparing the catalogue): loads
// the RTF of each template of product 2 from
// AppDir/modelli2014/tributi/tributi_NN.rtf (NN = ID_MANIF, at least two
// digits). Files that do not exist are skipped.
#include <QString>

class Tdm;

// The file the loader reads for a template.
QString TributiTemplatePath(const QString& appDir, int idManif);

struct TLoaderResult {
    bool ProductFound = false;  // no product 2: nothing is loaded
    int Loaded = 0;
};

// Throws EDataError when a file exists but cannot be read; the templates
// loaded before it stay loaded, the one being loaded is left unchanged.
TLoaderResult LoadTributiTemplates(Tdm& data);
