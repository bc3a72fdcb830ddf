// Filter and adapter registries: order, case rules and empty-registry answers.
#include <gtest/gtest.h>

#include "qf/qf_core.h"
#include "qf_test_support.h"

namespace {

// A family of small filter classes that differ only by name.
template <int N>
class Named : public TqfFilter {
 public:
  // Hands the class's own descriptor to the base; ClassType() on a created filter is expected to
  // return this same object.
  Named() : TqfFilter(ClassInfo) {}
  void Apply() override {}
  // Has no general definition, so each N that is used needs its own specialization below.
  static const char* name();
  static void Attr(TqfFilterRec& rec) { rec = MakeFilterRec(name(), "", {}); }
  // One object per N, so its address identifies the class. The text "Named" is the same for every
  // N and cannot tell them apart; the tests compare addresses.
  static inline const TqfClassOf<Named<N>> ClassInfo{"Named"};
};
template <>
const char* Named<0>::name() {
  return "GaussianBlur";
}
template <>
const char* Named<1>::name() {
  return "BoxBlur";
}
template <>
const char* Named<2>::name() {
  return "SlideTransition";
}
template <>
const char* Named<3>::name() {
  return "Invert";
}
template <>
const char* Named<4>::name() {
  return "gaussianblur";
}  // a later class with a clashing name

class RegistryTest : public ::testing::Test {
 protected:
  // The order is part of the expected results: "Blur" comes before "blur", and GaussianBlur before
  // its lower-case twin, so a name search that ignores case must stop at Named<0>.
  void SetUp() override {
    RegisterFilter("Blur", &Named<0>::ClassInfo);
    RegisterFilter("Blur", &Named<1>::ClassInfo);
    RegisterFilter("Transition", &Named<2>::ClassInfo);
    RegisterFilter("Color", &Named<3>::ClassInfo);
    RegisterFilter("blur", &Named<4>::ClassInfo);
  }
  // Drops the registrations, so that the next test's SetUp starts from empty registries instead of
  // appending duplicates.
  void TearDown() override { qfCoreFinalize(); }
};

class OtherPicture : public TObject {};

}  // namespace

TEST_F(RegistryTest, CategoriesInFirstRegistrationOrderUnderTheListsComparison) {
  TStringList list;
  list.Add("stale");
  // The default list compares without case, so "blur" counts as a duplicate of "Blur" and five
  // registrations give three categories. The stale entry must go too: the query replaces the
  // list's contents.
  GetFilterCategories(list);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"Blur", "Transition", "Color"}));

  // A case-sensitive list keeps "blur" apart from "Blur".
  TStringList exact;
  exact.CaseSensitive = true;
  GetFilterCategories(exact);
  EXPECT_EQ(exact.Items(), (std::vector<std::string>{"Blur", "Transition", "Color", "blur"}));
}

TEST_F(RegistryTest, FiltersOfACategoryMatchTheCategoryExactly) {
  TStringList list;
  GetFiltersByCategory("Blur", list);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"GaussianBlur", "BoxBlur"}));
  GetFiltersByCategory("blur", list);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"gaussianblur"}));
  GetFiltersByCategory("BLUR", list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(RegistryTest, TheCatalogueListsEveryFilterOnceUnderItsExactCategory) {
  // A category registered again later still lists its filters together.
  RegisterFilter("Blur", &Named<3>::ClassInfo);
  const std::vector<TqfFilterCategory> catalogue = GetFilterCatalogue();
  std::vector<std::string> seen;
  for (const TqfFilterCategory& category : catalogue)
    for (const TqfCatalogueFilter& filter : category.Filters) {
      TqfFilterRec rec;
      filter.Class->FilterAttr(rec);
      EXPECT_EQ(filter.Name, rec.Name);
      seen.push_back(category.Name + "/" + filter.Name);
    }
  // Invert appears twice, once for each category it was registered under. The late Blur/Invert
  // joins the group opened by the first "Blur" registration, ahead of Transition.
  EXPECT_EQ(seen, (std::vector<std::string>{"Blur/GaussianBlur", "Blur/BoxBlur", "Blur/Invert",
                                            "Transition/SlideTransition", "Color/Invert",
                                            "blur/gaussianblur"}));
  // The class registered, not the earliest one of the same name.
  EXPECT_EQ(catalogue.back().Filters[0].Class, &Named<4>::ClassInfo);
}

TEST_F(RegistryTest, NamesMatchIgnoringCaseAndTheEarliestClassWins) {
  EXPECT_EQ(FindFilterClass("GAUSSIANBLUR"), &Named<0>::ClassInfo);
  EXPECT_EQ(FindFilterClass("gaussianblur"), &Named<0>::ClassInfo);
  EXPECT_EQ(FindFilterClass("SlideInTransition"), nullptr);
  auto filter = CreateFilterByName("slidetransition");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(&filter->ClassType(), &Named<2>::ClassInfo);
  EXPECT_NE(dynamic_cast<Named<2>*>(filter.get()), nullptr);
  EXPECT_EQ(CreateFilterByName("Nothing"), nullptr);
}

TEST(RegistryEmpty, QueriesAnswerNothing) {
  // Empties the registries first, so the answers do not depend on tests run earlier in the
  // process.
  qfCoreFinalize();
  TStringList list;
  list.Add("x");
  GetFilterCategories(list);
  EXPECT_EQ(list.Count(), 0);
  list.Add("x");
  GetFiltersByCategory("Blur", list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(FindFilterClass("GaussianBlur"), nullptr);
  EXPECT_EQ(CreateFilterByName("GaussianBlur"), nullptr);
  EXPECT_TRUE(GetFilterCatalogue().empty());
  TestPicture pic(3, 4);
  EXPECT_EQ(FindAdapter(&pic), nullptr);
  // Without an adapter the width is 0, although the picture is 3 wide.
  EXPECT_EQ(GetImageWidth(&pic), 0);
  UnregisterAdapter(nullptr);  // nothing registered: nothing happens
}

TEST(Adapters, FirstAcceptingAdapterInRegistrationOrder) {
  // The registry keeps these addresses, and second is still registered at the end, so
  // qfCoreFinalize must run before the two locals go out of scope.
  TestPictureAdapter first, second;
  RegisterAdapter(&first);
  RegisterAdapter(&second);
  TestPicture pic(3, 4);
  OtherPicture other;
  EXPECT_EQ(FindAdapter(&pic), &first);
  EXPECT_EQ(FindAdapter(&other), nullptr);
  EXPECT_EQ(FindAdapter(nullptr), nullptr);
  EXPECT_EQ(GetImageWidth(&pic), 3);
  EXPECT_EQ(GetImageHeight(&pic), 4);
  EXPECT_EQ(GetImageHeight(&other), 0);
  EXPECT_EQ(first.GetBits(&pic), first.GetScanline(&pic, 0));

  RegisterAdapter(&first);  // a second occurrence
  // The list was first, second, first. The leading entry must be among those removed: dropping
  // only the last would still find first.
  UnregisterAdapter(&first);
  EXPECT_EQ(FindAdapter(&pic), &second);
  UnregisterAdapter(&first);
  UnregisterAdapter(&first);  // no longer registered: nothing happens
  EXPECT_EQ(FindAdapter(&pic), &second);
  qfCoreFinalize();
}
