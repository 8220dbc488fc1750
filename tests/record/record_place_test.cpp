/*
 * Checks how the folder a record was written for is worked out from its lines, and how the paths
 * are then moved to the folder in use now. Lines turns short "old->present" texts into RecordLine
 * values, PlaceOfLines names the earlier folder or gives an empty string, and RelocateLines
 * rewrites the same vector with that answer. The test joins the lines again and compares them with
 * the expected texts, so one case covers both steps.
 */
#include "record/record_place.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct PlaceCase {
    const char* name;
    std::vector<std::string> lines; ///< old->present
    // The folder in use now. Paths under the place found are expected to end up under this one.
    std::string folder;
    // Empty means that no other place was found and the lines have to stay as they are.
    std::string place;             ///< what PlaceOfLines finds
    std::vector<std::string> read; ///< the lines once carried over
};

void PrintTo(const PlaceCase& c, std::ostream* out) {
    *out << c.name;
}

// Needs "->" in each text, as the position found is used without a check. The split is at the
// first arrow, so an old path in these cases cannot hold one itself.
std::vector<RecordLine> Lines(const std::vector<std::string>& texts) {
    std::vector<RecordLine> lines;
    for (const std::string& text : texts) {
        const std::size_t arrow = text.find("->");
        lines.push_back(RecordLine{text.substr(0, arrow), text.substr(arrow + 2), {}});
    }
    return lines;
}

class RecordPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(RecordPlace, IsFoundFromTheLinesAndTheirPathsCarriedOver) {
    std::vector<RecordLine> lines = Lines(GetParam().lines);
    // The place has to be taken before RelocateLines runs, because that call overwrites the paths
    // it is worked out from.
    const std::string place = PlaceOfLines(lines, GetParam().folder);
    EXPECT_EQ(place, GetParam().place);
    // Also called when the place is empty, which proves that an empty place changes nothing.
    RelocateLines(lines, place, GetParam().folder);
    std::vector<std::string> read;
    for (const RecordLine& line : lines)
        read.push_back(line.old + "->" + line.present);
    EXPECT_EQ(read, GetParam().read);
}

// The place is the folder that holds both the old path and the numbered folder:
// /home/a/Videos/a.mp4 and /home/a/Videos/640_360/a.mp4 give /home/a/Videos. Spelling is evened
// out first, so /old//v/x/../a counts as /old/v/a. With several candidates the one with more lines
// wins, two lines of /m/a/D against one of /etc, and a draw gives none. A single line already
// inside the present folder, /n/c for /n, outweighs two lines of /old. A folder above the present
// one, such as /t for /t/v, and the root are not accepted as places.
INSTANTIATE_TEST_SUITE_P(Cases, RecordPlace,
                         testing::Values(PlaceCase{"WrittenInPlace",
                                                   {"/v/a.mp4->/v/640_360/a.mp4", "/v/s/b.mkv->/v/320_240/b.mkv"},
                                                   "/v",
                                                   "",
                                                   {"/v/a.mp4->/v/640_360/a.mp4", "/v/s/b.mkv->/v/320_240/b.mkv"}},
                                         PlaceCase{"FolderRenamed",
                                                   {"/home/a/Videos/a.mp4->/home/a/Videos/640_360/a.mp4",
                                                    "/home/a/Videos/s/b->/home/a/Videos/1_1/b"},
                                                   "/home/a/Videos-2024",
                                                   "/home/a/Videos",
                                                   {"/home/a/Videos-2024/a.mp4->/home/a/Videos-2024/640_360/a.mp4",
                                                    "/home/a/Videos-2024/s/b->/home/a/Videos-2024/1_1/b"}},
                                         PlaceCase{"DiskMountedElsewhere",
                                                   {"/media/alice/DISK/a->/media/alice/DISK/1080p/1920x1080/a"},
                                                   "/media/bob/DISK",
                                                   "/media/alice/DISK",
                                                   {"/media/bob/DISK/a->/media/bob/DISK/1080p/1920x1080/a"}},
                                         PlaceCase{"SpeltWithDotsAndDoubledSeparators",
                                                   {"/old//v/x/../a->/old/v/./640_360/a", "/old/v/b->/old/v/640_360/b"},
                                                   "/new",
                                                   "/old/v",
                                                   {"/new/a->/new/640_360/a", "/new/b->/new/640_360/b"}},
                                         PlaceCase{
                                             "ALineOfAnotherPlaceStaysAsItIs",
                                             {"/m/a/D/a->/m/a/D/1_1/a", "/m/a/D/b->/m/a/D/1_1/b", "/etc/x->/etc/1_1/x"},
                                             "/n/D",
                                             "/m/a/D",
                                             {"/n/D/a->/n/D/1_1/a", "/n/D/b->/n/D/1_1/b", "/etc/x->/etc/1_1/x"}},
                                         PlaceCase{"TwoPlacesOfEqualWeightAreNone",
                                                   {"/p/a->/p/1_1/a", "/q/b->/q/1_1/b"},
                                                   "/n",
                                                   "",
                                                   {"/p/a->/p/1_1/a", "/q/b->/q/1_1/b"}},
                                         PlaceCase{"ALineInsideTheFolderMeansWrittenForIt",
                                                   {"/old/a->/old/1_1/a", "/old/b->/old/1_1/b", "/n/c->/n/1_1/c"},
                                                   "/n",
                                                   "",
                                                   {"/old/a->/old/1_1/a", "/old/b->/old/1_1/b", "/n/c->/n/1_1/c"}},
                                         PlaceCase{"NeverAFolderAboveTheFolder",
                                                   {"/t/a->/t/1_1/a", "/t/x/b->/t/1_1/b"},
                                                   "/t/v",
                                                   "",
                                                   {"/t/a->/t/1_1/a", "/t/x/b->/t/1_1/b"}},
                                         PlaceCase{"NeverTheRoot", {"/a->/1_1/a"}, "/n", "", {"/a->/1_1/a"}}),
                         [](const testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

} // namespace
