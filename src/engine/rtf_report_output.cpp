// The writers of a run that need the whole report: pictures (FIMG, graphic
// fields, picture results of host functions) and RTF fragments (FRTF).
#include <memory>

#include "engine/dataset.h"
#include "engine/expressions/evaluator.h"
#include "engine/expressions/pictures.h"
#include "engine/expressions/value_output.h"
#include "engine/rtf_fragment.h"
#include "engine/rtf_report.h"

void TRtfReport::InstallRunWriters()
{
    TPictureOutput::TSettings settings;
    settings.Options = Options();
    settings.AddColor = [this](const std::string& entry) { return fScanner.AddColor(entry); };
    if (OnImageFormat)
        settings.OnImageFormat = [this](int formatIndex, TImageFormat& format) {
            if (OnImageFormat)
                OnImageFormat(formatIndex, format);
        };
    auto pictures = std::make_shared<const TPictureOutput>(std::move(settings));
    fValueOutput->SetPictureWriters(
        [pictures](std::string& out, const std::string& fileName, const TFormatSpec& format) {
            pictures->WritePictureFile(out, fileName, format);
        },
        [pictures](std::string& out, TField& field, const TFormatSpec& format) {
            pictures->WritePictureField(out, field, format);
        });
    fEvaluator->SetPictureWriter([pictures](std::string& out, const TPicture& picture, const TFormatSpec& format) {
        pictures->WritePicture(out, picture, format);
    });
    fValueOutput->SetRtfFragmentWriter([this](std::string& out, const std::string& rtf) {
        InsertRtfFragment(out, rtf, fScanner.Fonts, fScanner.Colors, fScanner.Styles,
                          Options().Contains(eoKeepFrtfPar));
    });
}
