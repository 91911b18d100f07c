#pragma once
// Internal to the geometry library: GDAL set-up and error capture. GDAL's
// error handler stack is per thread, so a collector sees only its own
// thread's messages and nothing reaches standard error.
#include <cpl_error.h>

#include <string>

namespace vantrel::gdal {

// Registers the GDAL drivers once per process.
void ensure_registered();

// While alive, GDAL's failures on this thread are kept here instead of printed.
class ErrorCollector {
public:
    ErrorCollector();
    ~ErrorCollector();
    ErrorCollector(const ErrorCollector&) = delete;
    ErrorCollector& operator=(const ErrorCollector&) = delete;

    bool failed() const { return !failure_.empty(); }
    // The last failure GDAL reported, or fallback when there was none.
    std::string message(const std::string& fallback) const;

private:
    static void CPL_STDCALL handle(CPLErr type, CPLErrorNum number, const char* text);

    std::string failure_;
};

}  // namespace vantrel::gdal
