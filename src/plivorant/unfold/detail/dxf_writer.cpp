#include "plivorant/unfold/detail/dxf_writer.hpp"

#include <locale>
#include <sstream>
#include <string_view>

namespace plivorant::unfold {
namespace {

void write_line_entity(std::ostringstream& out, std::string_view layer, const Segment2D& segment) {
  out << "0\nLINE\n8\n" << layer << '\n';
  out << "10\n" << format_dxf_number(segment.x0) << '\n';
  out << "20\n" << format_dxf_number(segment.y0) << '\n';
  out << "30\n0.0\n";
  out << "11\n" << format_dxf_number(segment.x1) << '\n';
  out << "21\n" << format_dxf_number(segment.y1) << '\n';
  out << "31\n0.0\n";
}

}  // namespace

std::string build_dxf(const std::vector<Segment2D>& cut_segments,
                      const std::vector<Segment2D>& bend_segments) {
  std::ostringstream out;
  // $INSUNITS 4 declares millimetres.
  out << "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n";
  out << "0\nSECTION\n2\nENTITIES\n";
  for (const Segment2D& segment : cut_segments) {
    write_line_entity(out, "CUT", segment);
  }
  for (const Segment2D& segment : bend_segments) {
    write_line_entity(out, "BEND", segment);
  }
  out << "0\nENDSEC\n0\nEOF\n";
  return out.str();
}

std::string format_dxf_number(double value) {
  // DXF readers want a point and no grouping, whatever locale the host process has set.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios_base::fixed, std::ios_base::floatfield);
  out.precision(6);
  out << value;
  return out.str();
}

}  // namespace plivorant::unfold
