/*
 * Registers GDAL's drivers once per process and, while an ErrorCollector lives, sends GDAL's
 * errors on this thread to it instead of the default output; a later failure replaces an earlier
 * one.
 */
#include "geometry/gdal_support.h"

#include <gdal.h>

#include <mutex>

namespace vantrel::gdal {

void ensure_registered()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

ErrorCollector::ErrorCollector() { CPLPushErrorHandlerEx(&ErrorCollector::handle, this); }

ErrorCollector::~ErrorCollector() { CPLPopErrorHandler(); }

void CPL_STDCALL ErrorCollector::handle(CPLErr type, CPLErrorNum, const char* text)
{
    // Debug and warning messages rank below CE_Failure and are dropped, so failed() turns true
    // only on failures and fatal errors.
    if (type < CE_Failure || text == nullptr) return;
    static_cast<ErrorCollector*>(CPLGetErrorHandlerUserData())->failure_ = text;
}

std::string ErrorCollector::message(const std::string& fallback) const
{
    return failure_.empty() ? fallback : failure_;
}

}  // namespace vantrel::gdal
