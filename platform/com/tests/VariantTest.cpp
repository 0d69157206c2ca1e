#include "com/Variant.h"

#include <gtest/gtest.h>

using namespace kembo::com;

namespace {

VARIANT integer(VARTYPE vt, std::int64_t value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    switch (vt)
    {
    case VT_I2: v.iVal = static_cast<std::int16_t>(value); break;
    case VT_I4: v.lVal = static_cast<std::int32_t>(value); break;
    case VT_UI4: v.ulVal = static_cast<std::uint32_t>(value); break;
    case VT_I8: v.llVal = value; break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(value); break;
    default: break;
    }
    return v;
}

VARIANT text(const char* utf8)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = Bstr::allocate(utf8);
    return v;
}

VARIANT real(double d)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_R8;
    v.dblVal = d;
    return v;
}

struct ToUInt4Case
{
    const char* label;
    VARIANT source;
    HRESULT hr;
    std::uint32_t value;
};

} // namespace

TEST(Variant, ChangesToUnsigned32WithRangeChecks)
{
    VARIANT empty;
    VariantInit(&empty);
    VARIANT null = empty;
    null.vt = VT_NULL;
    ToUInt4Case cases[] = {
        {"I4 100", integer(VT_I4, 100), S_OK, 100},
        {"I4 -1", integer(VT_I4, -1), DISP_E_OVERFLOW, 0},
        {"I8 max", integer(VT_I8, 4294967295LL), S_OK, 4294967295u},
        {"I8 too big", integer(VT_I8, 4294967296LL), DISP_E_OVERFLOW, 0},
        {"text", text(" 42 "), S_OK, 42},
        {"text +", text("+7"), S_OK, 7},
        {"text max", text("4294967295"), S_OK, 4294967295u},
        {"text too big", text("4294967296"), DISP_E_OVERFLOW, 0},
        {"text huge", text("99999999999999999999999"), DISP_E_OVERFLOW, 0},
        {"text negative", text("-3"), DISP_E_OVERFLOW, 0},
        {"text word", text("abc"), DISP_E_TYPEMISMATCH, 0},
        {"text empty", text(""), DISP_E_TYPEMISMATCH, 0},
        {"text fraction", text("2.5"), S_OK, 2},
        {"R8 half to even", real(3.5), S_OK, 4},
        {"R8 half down", real(2.5), S_OK, 2},
        {"R8 negative", real(-0.6), DISP_E_OVERFLOW, 0},
        {"bool false", integer(VT_BOOL, 0), S_OK, 0},
        {"empty", empty, S_OK, 0},
        {"null", null, DISP_E_TYPEMISMATCH, 0},
    };
    for (auto& c : cases)
    {
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(VariantChangeType(&out, &c.source, 0, VT_UI4), c.hr) << c.label;
        if (c.hr == S_OK)
        {
            EXPECT_EQ(out.vt, VT_UI4) << c.label;
            EXPECT_EQ(out.ulVal, c.value) << c.label;
        }
        else
        {
            EXPECT_EQ(out.vt, VT_EMPTY) << c.label;
        }
        VariantClear(&c.source);
    }
}

TEST(Variant, ChangesToText)
{
    struct Case
    {
        VARIANT source;
        const char* expected;
    } cases[] = {
        {integer(VT_I4, -7), "-7"},
        {integer(VT_UI4, 4294967295u), "4294967295"},
        {integer(VT_BOOL, VARIANT_TRUE), "True"},
        {real(1.5), "1.5"},
        {text("视频"), "视频"},
        {VARIANT{}, ""},
    };
    for (auto& c : cases)
    {
        VARIANT out;
        VariantInit(&out);
        ASSERT_EQ(VariantChangeType(&out, &c.source, 0, VT_BSTR), S_OK) << c.expected;
        EXPECT_EQ(out.vt, VT_BSTR);
        EXPECT_EQ(Bstr::toUtf8(out.bstrVal), c.expected);
        VariantClear(&out);
        VariantClear(&c.source);
    }
}

TEST(Variant, ConvertsInPlaceAndThroughReferences)
{
    VARIANT v = text("123");
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 123);

    std::uint32_t target = 9;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_UI4;
    ref.pulVal = &target;
    VARIANT out;
    VariantInit(&out);
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Bstr::toUtf8(out.bstrVal), "9");
    VariantClear(&out);

    VARIANT inner = text("5");
    VARIANT outer;
    VariantInit(&outer);
    outer.vt = VT_BYREF | VT_VARIANT;
    outer.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&out, &outer, 0, VT_I2), S_OK);
    EXPECT_EQ(out.iVal, 5);
    VariantClear(&inner);
}

TEST(Variant, CopyDuplicatesText)
{
    VARIANT a = text("abc");
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_NE(a.bstrVal, b.bstrVal);
    VariantClear(&a);
    EXPECT_EQ(Bstr::toUtf8(b.bstrVal), "abc");
    VariantClear(&b);
    EXPECT_EQ(b.vt, VT_EMPTY);
}
