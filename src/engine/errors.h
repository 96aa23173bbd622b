#pragma once
// The engine's exception family. Each message is worded exactly as the
// template author sees it and ends with the offending tag or expression text.
#include "text/errors.h"

class EBadRtfFormat : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EBadRtfFormat"; }
};

class EIOError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EIOError"; }
};

class EIllegalScanUse : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EIllegalScanUse"; }
};

class EIllegalFunctionUse : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EIllegalFunctionUse"; }
};

class EIllegalIFUse : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EIllegalIFUse"; }
};
