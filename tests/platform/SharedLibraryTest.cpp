// SharedLibrary with the C library's maths library (always there) and a name no library has:
// whatever fails leaves the library unusable with a sentence naming it, never a null call.
#include "SharedLibrary.h"

#include <gtest/gtest.h>

namespace {
using Cosine = double (*)(double);
using Nothing = void (*)();
} // namespace

TEST(SharedLibrary, ItsFunctionsAreFoundByName)
{
    SharedLibrary maths("libm.so.6", "The maths library");
    Cosine cosine = nullptr;
    maths.Bind(cosine, "cos");
    ASSERT_TRUE(maths.Usable()) << maths.UnavailableText();
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(maths.UnavailableText(), "");
}

TEST(SharedLibrary, WhatFailsMakesItUnusableAndSaysWhy)
{
    SharedLibrary absent("libbrevanto-absent.so.7", "The absent library");
    Nothing anything = nullptr;
    absent.Bind(anything, "anything");
    EXPECT_FALSE(absent.Usable());
    EXPECT_EQ(anything, nullptr);
    EXPECT_EQ(absent.UnavailableText().rfind("The absent library libbrevanto-absent.so.7 cannot be used: ", 0), 0u)
        << absent.UnavailableText();

    // The first missing function is named, and nothing is found after it.
    SharedLibrary lacking("libm.so.6", "The maths library");
    Cosine cosine = nullptr;
    lacking.Bind(anything, "brevanto_no_such_function").Bind(cosine, "cos");
    EXPECT_FALSE(lacking.Usable());
    EXPECT_EQ(cosine, nullptr);
    EXPECT_EQ(lacking.UnavailableText(),
              "The maths library libm.so.6 cannot be used: it lacks the function brevanto_no_such_function");

    // A check of the caller's refuses it; the first reason stands.
    SharedLibrary refused("libm.so.6", "The maths library");
    refused.Refuse("it is too old");
    refused.Refuse("it is too new");
    EXPECT_EQ(refused.UnavailableText(), "The maths library libm.so.6 cannot be used: it is too old");
}
