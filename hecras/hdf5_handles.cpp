/*
 * Turns off HDF5's automatic printing of its error stack.
 */
#include "hecras/hdf5_handles.h"

namespace vantrel::hdf5 {

void silence_errors()
{
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

}  // namespace vantrel::hdf5
