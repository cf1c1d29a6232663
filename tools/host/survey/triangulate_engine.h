// The triangulation's engine, with CGAL or without: it works at local
// coordinates on checked input (finite, lines of two distinct vertices and
// more, rings of three and more; a vertex may repeat the one before it).
#pragma once

#include "host/survey/triangulate.h"

namespace scarpix::host::survey::detail {

SurveyTin TriangulateLocal(const SurveyInput& local);

}  // namespace scarpix::host::survey::detail
