// The survey triangulation of a host built without CGAL: it says what is missing.
#include "host/survey/triangulate_engine.h"

namespace scarpix::host::survey {

bool HaveSurveyTriangulation() { return false; }

namespace detail {

SurveyTin TriangulateLocal(LocalSurvey&) {
    SurveyTin tin;
    tin.error = MissingSurveyTriangulation();
    return tin;
}

}  // namespace detail
}  // namespace scarpix::host::survey
