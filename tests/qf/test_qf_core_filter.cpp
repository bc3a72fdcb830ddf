// TqfFilter: construction, the name and index channels, clamping, and the Modified/Applying rules.
#include <gtest/gtest.h>

#include <string>

#include "qf/qf_core.h"
#include "qf_test_support.h"

namespace {

// The filter member is constructed before SetUp registers the adapter and destroyed after TearDown
// has called qfCoreFinalize, so constructing and destroying a TestFilter has to work outside that
// pair. Members die in reverse order, which keeps the adapter object alive until the filter is
// gone.
class FilterTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterAdapter(&adapter); }
  void TearDown() override { qfCoreFinalize(); }
  TestPictureAdapter adapter;
  TestFilter filter;
};

}  // namespace

TEST_F(FilterTest, ConstructionAppendsInputAndOutput) {
  // The four parameters of TestFilter hold indexes 0 to 3, so the two appended records land at 4
  // and 5. Other tests rely on this order, with Output last.
  ASSERT_EQ(filter.Values.size(), 6u);
  for (size_t i : {4u, 5u}) {
    const TqfValueRec& rec = filter.Values[i];
    EXPECT_EQ(rec.Name, i == 4 ? "Input" : "Output");
    EXPECT_EQ(rec.ValueType, qvObject);
    EXPECT_EQ(rec.Desc, "");
    for (const TVariant* v : {&rec.Value, &rec.Min, &rec.Max, &rec.Default}) {
      EXPECT_TRUE(v->IsString());
      EXPECT_EQ(v->Str(), "");
    }
  }
  EXPECT_TRUE(filter.Modified);
  EXPECT_FALSE(filter.Applying);
  // An Input that was never set reads as the empty text, which differs from the "qfobject0" stored
  // once a null picture has been set.
  EXPECT_EQ(filter.GetValue("Input"), TVariant(""));
  EXPECT_EQ(&filter.ClassType(), &TestFilter::ClassInfo);
}

TEST_F(FilterTest, MakeValueRecTakesDefaultMinMaxInThatOrder) {
  const TqfValueRec& rec = filter.Values[0];
  // Comparing variants looks at the value and not at its form: a Currency equals TVariant(1.5)
  // here. The form therefore needs its own VarType check.
  EXPECT_EQ(rec.Value.VarType(), TVarType::Currency);
  EXPECT_EQ(rec.Value, TVariant(1.5));
  EXPECT_EQ(rec.Default, TVariant(1.5));
  EXPECT_EQ(rec.Min, TVariant(0.01));
  EXPECT_EQ(rec.Max.VarType(), TVarType::SmallInt);
  EXPECT_EQ(rec.Max, TVariant(10));
}

TEST_F(FilterTest, FloatValuesAreClampedAndTextsIgnored) {
  struct Row {
    TVariant in;
    double stored;
  };
  // The rows share one filter, so their order matters. An ignored input shows the value left by
  // the row before it: "5" and the empty variant still read 2.25, and true still reads 0.5.
  const Row rows[] = {
      {TVariant(50), 10},    {TVariant(-3), 0.01},       {TVariant(2.25), 2.25},
      {TVariant("5"), 2.25}, {TVariant(), 2.25},         {TVariant::Currency(0.5), 0.5},
      {TVariant(true), 0.5}, {TVariant(10.0000001), 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in.AsString());
    // Reset for each row, because the write must set Modified even when the value is ignored.
    filter.Modified = false;
    filter.SetValue("blurAMOUNT", row.in);
    EXPECT_TRUE(filter.Modified);
    EXPECT_DOUBLE_EQ(filter.GetValue("BlurAmount").AsDouble(), row.stored);
  }
  // The bound itself is stored, in its own form.
  filter.SetValue("BlurAmount", -3);
  EXPECT_EQ(filter.GetValue("BlurAmount").VarType(), TVarType::Currency);
}

TEST_F(FilterTest, PointsColoursAndUnknownNames) {
  filter.SetValue("Center", PointToVariant(3, 4));
  EXPECT_EQ(filter.GetPoint("center"), (TqfPoint{3, 4}));
  filter.SetValue("Center", TVariant(7));  // not a point text: ignored
  EXPECT_EQ(filter.GetPoint("Center"), (TqfPoint{3, 4}));
  filter.SetValue("Color", TVariant("anything"));  // colours are stored unchecked
  EXPECT_EQ(filter.GetValue("Color"), TVariant("anything"));

  // An unknown name is dropped without marking, and reading it gives an empty result of the kind
  // asked for. A caller of GetPoint cannot tell a missing parameter from a point at 0, 0.
  filter.Modified = false;
  filter.SetValue("NoSuchParameter", 1);
  EXPECT_FALSE(filter.Modified);
  EXPECT_TRUE(filter.GetValue("NoSuchParameter").IsNull());
  EXPECT_EQ(filter.GetBitmap("NoSuchParameter"), nullptr);
  EXPECT_EQ(filter.GetPoint("NoSuchParameter"), (TqfPoint{0, 0}));
}

TEST_F(FilterTest, OutputIgnoresObjectsWithoutMarkingAndOtherValuesWithMarking) {
  TestPicture pic(2, 2);
  filter.Modified = false;
  filter.SetBitmap("oUtPuT", &pic);
  EXPECT_FALSE(filter.Modified);
  EXPECT_EQ(filter.Output, nullptr);
  // A number is not an object text, so this write takes the ordinary path and marks the filter,
  // yet the Output field stays null.
  filter.SetValue("Output", 5);
  EXPECT_TRUE(filter.Modified);
  EXPECT_EQ(filter.Output, nullptr);
}

TEST_F(FilterTest, InputAndTargetFieldsFollowTheirParameters) {
  // Both pictures die at the end of the test body, before the fixture's filter. The filter holds
  // plain pointers to them and must not own them.
  TestPicture a(2, 2), b(3, 3);
  filter.SetBitmap("input", &a);
  filter.SetBitmap("TARGET", &b);
  EXPECT_EQ(filter.Input, &a);
  EXPECT_EQ(filter.Target, &b);
  EXPECT_EQ(filter.GetBitmap("Input"), &a);
  filter.SetBitmap("Input", nullptr);
  EXPECT_EQ(filter.Input, nullptr);
  EXPECT_EQ(filter.GetValue("Input"), TVariant("qfobject0"));
}

TEST_F(FilterTest, OutputRunsLazilyOncePerChange) {
  TestPicture in(30, 20);
  filter.SetBitmap("Input", &in);
  TObject* first = filter.GetBitmap("output");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(filter.GetBitmap("Output"), first);
  // The filter starts out Modified, so the first read runs it. The second read finds nothing
  // changed and returns the same picture.
  EXPECT_EQ(filter.runs, 1);
  EXPECT_EQ(filter.Values.back().Value, ObjectToVariant(first));

  TestPicture bigger(40, 10);
  // A new input marks the filter but runs nothing yet; the next read of Output does. A pointer to
  // the result stays valid across that run, but its size and pixels change under whoever holds it.
  filter.SetBitmap("Input", &bigger);
  EXPECT_EQ(filter.GetBitmap("Output"), first);  // the same object, resized
  EXPECT_EQ(filter.runs, 2);
  EXPECT_EQ(static_cast<TestPicture*>(first)->width, 40);
}

TEST_F(FilterTest, OutputOfARunWithoutPictureIsNull) {
  // The read starts a run although no Input is set. That run clears Modified even without a
  // picture to show for it.
  EXPECT_TRUE(filter.GetValue("Output").IsNull());
  EXPECT_EQ(filter.runs, 1);
  EXPECT_FALSE(filter.Modified);
}

namespace {
// It describes no parameters of its own, so its records are just the appended Input and Output,
// and a write to Target finds no record.
class NoTarget : public TqfFilter {
 public:
  NoTarget() : TqfFilter(Info) {}
  void Apply() override {}
  static void Attr(TqfFilterRec& rec) { rec = MakeFilterRec("NoTarget", "", {}); }
  static const TqfClassOf<NoTarget> Info;
};
const TqfClassOf<NoTarget> NoTarget::Info{"NoTarget"};
}  // namespace

TEST(FilterWithoutTarget, SettingTargetChangesNothing) {
  NoTarget f;
  TestPicture pic(1, 1);
  f.Modified = false;
  f.SetBitmap("Target", &pic);
  EXPECT_FALSE(f.Modified);
  EXPECT_EQ(f.Target, nullptr);
}

TEST_F(FilterTest, IndexOfFindsEachParameterIgnoringCase) {
  struct Row {
    const char* name;
    int index;
  };
  // Only a whole name matches: the prefix "Blur" and the longer "OutputX" both give -1, an index
  // that SetValueAt and GetValueAt treat as an unknown parameter.
  const Row rows[] = {
      {"BlurAmount", 0}, {"center", 1},     {"COLOR", 2}, {"Target", 3}, {"input", 4},
      {"Output", 5},     {"NoSuchOne", -1}, {"", -1},     {"Blur", -1},  {"OutputX", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(filter.IndexOf(row.name), row.index);
  }
}

// Setting by index stores exactly what setting by name stores (value and its form, the Input and
// Target fields, Modified), for every kind of parameter and the special records.
TEST_F(FilterTest, SetValueAtFollowsTheRulesOfSetValue) {
  TestPicture a(2, 2), b(3, 3);
  struct Row {
    const char* name;
    TVariant value;
    bool marks;  // whether the write sets Modified
  };
  const Row rows[] = {
      {"BlurAmount", TVariant(2.5), true},
      {"BlurAmount", TVariant(50), true},   // clamped to Max, kept as a SmallInt
      {"BlurAmount", TVariant(-1), true},   // clamped to Min, kept as a Currency
      {"BlurAmount", TVariant("3"), true},  // a text is no number: ignored, still marked
      {"Center", PointToVariant(7, 8), true},
      {"Center", TVariant(7), true},  // not a point text: ignored
      {"Color", TVariant::LongWord(0x80FF0000u), true},
      {"Color", TVariant("red"), true},  // colours are stored unchecked
      {"Target", ObjectToVariant(&b), true},
      {"Target", TVariant(1), true},  // no object text: ignored
      {"Input", ObjectToVariant(&a), true},
      {"Input", ObjectToVariant(nullptr), true},
      {"Output", ObjectToVariant(&a), false},  // the filter's own result: nothing changes
      {"Output", TVariant(5), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " = " + row.value.AsString());
    // Two fresh filters for each row keep rows independent, unlike a shared filter where an
    // ignored value would show an earlier one.
    TestFilter by_name, by_index;
    // A new filter is already Modified, so without this reset the check of marks would prove
    // nothing.
    by_name.Modified = by_index.Modified = false;
    by_name.SetValue(row.name, row.value);
    by_index.SetValueAt(by_index.IndexOf(row.name), row.value);
    EXPECT_EQ(by_index.Modified, row.marks);
    EXPECT_EQ(by_name.Modified, row.marks);
    // Every record is compared, not just the one written, so a write that lands on a wrong index
    // shows up too.
    for (size_t i = 0; i < by_name.Values.size(); ++i) {
      EXPECT_EQ(by_index.Values[i].Value, by_name.Values[i].Value) << by_name.Values[i].Name;
      EXPECT_EQ(by_index.Values[i].Value.VarType(), by_name.Values[i].Value.VarType());
    }
    EXPECT_EQ(by_index.Input, by_name.Input);
    EXPECT_EQ(by_index.Target, by_name.Target);
    // The field is read directly because GetValue on Output would start a run.
    EXPECT_EQ(by_index.Output, nullptr);
  }
}

TEST_F(FilterTest, IndexOutsideTheRecordsIsAnUnknownParameter) {
  const int count = static_cast<int>(filter.Values.size());
  // The last record sits at count - 1, so count is the first index past the end and catches a
  // bound that is off by one.
  for (int index : {-1, count, count + 1, -1000000}) {
    SCOPED_TRACE(index);
    filter.Modified = false;
    filter.SetValueAt(index, TVariant(1));
    EXPECT_FALSE(filter.Modified);
    EXPECT_TRUE(filter.GetValueAt(index).IsNull());
  }
  EXPECT_EQ(filter.runs, 0);
}

TEST_F(FilterTest, OutputByIndexRunsLazilyAsByName) {
  TestPicture in(30, 20);
  const int input = filter.IndexOf("Input"), output = filter.IndexOf("Output");
  filter.SetValueAt(input, ObjectToVariant(&in));
  EXPECT_EQ(filter.Input, &in);
  const TVariant first = filter.GetValueAt(output);
  ASSERT_NE(VariantToObject(first), nullptr);
  EXPECT_EQ(filter.GetValueAt(output), first);
  EXPECT_EQ(filter.GetValue("Output"), first);
  EXPECT_EQ(filter.runs, 1);
  // 3 lies within 0.01 and 10 and is stored as given. The write marks the filter, so the next read
  // of Output makes the second run.
  filter.SetValueAt(filter.IndexOf("BlurAmount"), TVariant(3));
  EXPECT_EQ(filter.GetValueAt(output), first);  // the same picture, made again
  EXPECT_EQ(filter.runs, 2);
  // Parameters other than the result are read without a run.
  EXPECT_DOUBLE_EQ(filter.GetValueAt(0).AsDouble(), 3);
  EXPECT_EQ(filter.runs, 2);
}
