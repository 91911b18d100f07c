#pragma once
// The sample's flows and volumes, in double precision, before they are
// rounded to the plan's single precision, one output step at a time: only
// the current step is held, so a plan of any length costs the memory of
// one step.
#include <vector>

#include "sample/sample_mesh.h"

namespace vantrel {

class SampleHydraulics {
public:
    // The mesh must outlive this object.
    SampleHydraulics(const SampleMesh& mesh, const SampleOptions& options);

    int steps() const { return steps_; }
    double dt() const { return dt_; }
    // The current step: -1 until the first advance.
    int step() const { return step_; }

    // Moves to the next step, the first on the first call. Volumes follow
    // from the previous step's, so steps come in order only. Throws Error
    // past the last step or when the flows would empty a cell.
    void advance();

    const std::vector<double>& east_north_flow() const { return flow_; }  // faces, positive east or north
    const std::vector<double>& volume() const { return volume_; }         // real cells

private:
    void compute_flows();
    void compute_net_inflow();

    const SampleMesh& mesh_;
    int steps_ = 0;
    double dt_ = 0.0;
    double period_ = 0.0;
    int step_ = -1;
    // Flows on sections across x (east) and y (north), by [section][lane].
    std::vector<std::vector<double>> east_;
    std::vector<std::vector<double>> north_;
    std::vector<double> total_;
    std::vector<double> flow_;
    std::vector<double> net_;       // this step's net inflow per real cell
    std::vector<double> last_net_;  // the previous step's
    std::vector<double> volume_;
};

}  // namespace vantrel
