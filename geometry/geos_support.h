#pragma once
// Internal to the geometry library: GEOS handles live only inside an
// operation, converted from and back to plain geometries. Each thread gets
// its own context, so operations may run on any thread.
#ifndef GEOS_USE_ONLY_R_API
#define GEOS_USE_ONLY_R_API
#endif
#include <geos_c.h>

#include <memory>
#include <string>

#include "geometry/geometry.h"

namespace vantrel::geos {

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    GEOSContextHandle_t handle() const { return handle_; }
    // Throws Error: what, followed by GEOS's last message when it left one.
    [[noreturn]] void fail(const std::string& what) const;

private:
    static void on_error(const char* message, void* self);

    GEOSContextHandle_t handle_;
    // Taken by the next failure only, so an old message never joins a later one.
    mutable std::string last_error_;
};

// The calling thread's context, created on first use, finished at thread exit.
Context& thread_context();

struct GeometryDeleter {
    GEOSContextHandle_t handle;
    void operator()(GEOSGeometry* g) const { GEOSGeom_destroy_r(handle, g); }
};
using GeometryPtr = std::unique_ptr<GEOSGeometry, GeometryDeleter>;

struct PreparedDeleter {
    GEOSContextHandle_t handle;
    void operator()(const GEOSPreparedGeometry* p) const { GEOSPreparedGeom_destroy_r(handle, p); }
};
using PreparedPtr = std::unique_ptr<const GEOSPreparedGeometry, PreparedDeleter>;

// An empty geometry becomes an empty collection.
GeometryPtr to_geos(const Context& context, const Geometry& g);
// Points, lines, polygons and multi-polygons (also a collection of polygons);
// any other type throws Error.
Geometry from_geos(const Context& context, const GEOSGeometry* g);

}  // namespace vantrel::geos
