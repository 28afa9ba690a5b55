// Wire rules checked over every field of every message, through reflection on the
// generated classes (size, serialization, parse and merge are the generated code's own).
#include "ProtoSchemaFiles.h"
#include "ProtobufLogCapture.h"

#include <google/protobuf/message.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
	using google::protobuf::Descriptor;
	using google::protobuf::FieldDescriptor;
	using google::protobuf::Message;

	// Builds an empty instance of a schema message type by asking the generated factory for its
	// prototype and calling New on it, so each call yields a fresh message with every field at its
	// default, owned by the returned unique_ptr.
	std::unique_ptr<Message> NewMessage(const Descriptor& Type)
	{
		const Message* Prototype = google::protobuf::MessageFactory::generated_factory()->GetPrototype(&Type);
		return std::unique_ptr<Message>(Prototype->New());
	}

	// The key is a varint of the field number shifted left three bits with the wire type in the
	// low bits, so numbers up to 15 fit one byte ((15 << 3) | 7 = 127). The two-byte answer holds
	// only for numbers below 2048, whose keys still fit two 7-bit groups.
	size_t TagSize(const FieldDescriptor& Field)
	{
		return Field.number() < 16 ? 1 : 2;
	}

	// Sets a singular float or double field through reflection.
	void SetReal(Message& Target, const FieldDescriptor& Field, double Value)
	{
		// Values reach float fields narrowed from double; -0.0 and NaN keep their meaning through
		// the cast, which the sweeps rely on.
		if (Field.cpp_type() == FieldDescriptor::CPPTYPE_FLOAT)
		{
			Target.GetReflection()->SetFloat(&Target, &Field, static_cast<float>(Value));
		}
		else
		{
			Target.GetReflection()->SetDouble(&Target, &Field, Value);
		}
	}

	// A float is widened to double on the way out; a float NaN stays NaN and a float -0.0 keeps
	// its sign bit, so the checks work the same for both widths.
	double GetReal(const Message& Source, const FieldDescriptor& Field)
	{
		return Field.cpp_type() == FieldDescriptor::CPPTYPE_FLOAT ? Source.GetReflection()->GetFloat(Source, &Field)
																	 : Source.GetReflection()->GetDouble(Source, &Field);
	}

	// Visits each field of the given C++ type in every schema message, singular only unless
	// bRepeatedToo is set, and returns how many it visited so callers can pin that count. Each
	// visit runs under a trace naming the field, so a failure inside Visit reports which field
	// broke.
	template <typename Visitor>
	int ForEachField(FieldDescriptor::CppType Type, bool bRepeatedToo, Visitor Visit)
	{
		int Count = 0;
		NoxaTest::ForEachSchemaMessage([&](const Descriptor& Message) {
			for (int Index = 0; Index < Message.field_count(); ++Index)
			{
				const FieldDescriptor& Field = *Message.field(Index);
				if (Field.cpp_type() == Type && (bRepeatedToo || !Field.is_repeated()))
				{
					SCOPED_TRACE(Field.full_name());
					Visit(Message, Field);
					++Count;
				}
			}
		});
		return Count;
	}

	// Singular float fields first, then singular double fields; the sum is what the real-valued
	// sweeps compare with the shared field count.
	int ForEachRealField(void (*Visit)(const Descriptor&, const FieldDescriptor&))
	{
		return ForEachField(FieldDescriptor::CPPTYPE_FLOAT, false, Visit) +
			ForEachField(FieldDescriptor::CPPTYPE_DOUBLE, false, Visit);
	}
}

// A factory-built message has no field set, so its encoding must be empty and empty input must
// parse. The closing count of 107 makes an added or removed message type fail here.
TEST(ReflectionSweep, EveryMessageAtItsDefaultsEncodesToNothing)
{
	int Messages = 0;
	NoxaTest::ForEachSchemaMessage([&](const Descriptor& Type) {
		std::unique_ptr<Message> Fresh = NewMessage(Type);
		EXPECT_EQ(Fresh->SerializeAsString(), "") << Type.full_name();
		EXPECT_TRUE(Fresh->ParseFromString("")) << Type.full_name();
		++Messages;
	});
	EXPECT_EQ(Messages, 107);
}

TEST(ReflectionSweep, NegativeZeroIsLeftOutAndNaNIsWritten)
{
	const int Fields = ForEachRealField([](const Descriptor& Type, const FieldDescriptor& Field) {
		// Payload width of a fixed32 or fixed64 value; with the key this is the whole encoding,
		// e.g. 1 + 4 = 5 bytes for a float field numbered below 16.
		const size_t Width = Field.cpp_type() == FieldDescriptor::CPPTYPE_FLOAT ? 4 : 8;

		std::unique_ptr<Message> NegativeZero = NewMessage(Type);
		// Expected to count as the default: -0.0 compares equal to zero, so it must write no bytes
		// and add nothing to the size.
		SetReal(*NegativeZero, Field, -0.0);
		EXPECT_EQ(NegativeZero->ByteSizeLong(), 0u);
		EXPECT_EQ(NegativeZero->SerializeAsString(), "");

		std::unique_ptr<Message> NaN = NewMessage(Type);
		// NaN compares unequal even to zero, so it must be written in full: key plus fixed
		// payload.
		SetReal(*NaN, Field, std::numeric_limits<double>::quiet_NaN());
		const std::string Bytes = NaN->SerializeAsString();
		EXPECT_EQ(Bytes.size(), TagSize(Field) + Width);
		std::unique_ptr<Message> Parsed = NewMessage(Type);
		ASSERT_TRUE(Parsed->ParseFromString(Bytes));
		// Round trip: the parsed field must read back as NaN, not as the default zero.
		EXPECT_TRUE(std::isnan(GetReal(*Parsed, Field)));
	});
	// Counting the fields makes a schema change show up here.
	EXPECT_EQ(Fields, NoxaTest::SingularRealFieldCount);
}

TEST(ReflectionSweep, MergeFromNegativeZeroLeavesTheTargetAndNaNOverwrites)
{
	const int Fields = ForEachRealField([](const Descriptor& Type, const FieldDescriptor& Field) {
		std::unique_ptr<Message> NegativeZero = NewMessage(Type);
		SetReal(*NegativeZero, Field, -0.0);
		std::unique_ptr<Message> NaN = NewMessage(Type);
		SetReal(*NaN, Field, std::numeric_limits<double>::quiet_NaN());

		std::unique_ptr<Message> Target = NewMessage(Type);
		SetReal(*Target, Field, 1.5);
		// The -0.0 source writes nothing for this field, so merging it must leave the target's 1.5
		// in place.
		Target->MergeFrom(*NegativeZero);
		EXPECT_EQ(GetReal(*Target, Field), 1.5);

		std::unique_ptr<Message> ZeroTarget = NewMessage(Type);
		ZeroTarget->MergeFrom(*NegativeZero);
		// A default target merging -0.0 must stay +0.0: the sign bit must remain clear.
		EXPECT_FALSE(std::signbit(GetReal(*ZeroTarget, Field)));

		// NaN is present in its source, so merging it overwrites 1.5.
		Target->MergeFrom(*NaN);
		EXPECT_TRUE(std::isnan(GetReal(*Target, Field)));
	});
	EXPECT_EQ(Fields, NoxaTest::SingularRealFieldCount);
}

TEST(ReflectionSweep, NegativeIntegersAndEnumsTakeTenByteVarints)
{
	// Sets -1 in one singular int32, int64 or enum field. A negative value is written as a
	// sign-extended 64-bit varint, and 64 bits need ten 7-bit groups (9 × 7 = 63 < 64), so the
	// encoding is the key plus 10 bytes, e.g. 11 for a field numbered below 16.
	auto Check = [](const Descriptor& Type, const FieldDescriptor& Field) {
		std::unique_ptr<Message> Value = NewMessage(Type);
		const google::protobuf::Reflection& Reflection = *Value->GetReflection();
		switch (Field.cpp_type())
		{
		case FieldDescriptor::CPPTYPE_INT32: Reflection.SetInt32(Value.get(), &Field, -1); break;
		case FieldDescriptor::CPPTYPE_INT64: Reflection.SetInt64(Value.get(), &Field, -1); break;
		// Only enum fields reach this branch, since Check is swept over int32, int64 and enum
		// fields alone; SetEnumValue takes the raw number.
		default: Reflection.SetEnumValue(Value.get(), &Field, -1); break;
		}
		const std::string Bytes = Value->SerializeAsString();
		EXPECT_EQ(Bytes.size(), TagSize(Field) + 10);
		std::unique_ptr<Message> Parsed = NewMessage(Type);
		ASSERT_TRUE(Parsed->ParseFromString(Bytes));
		// Identical bytes after re-serializing show the parse read back the full -1 rather than a
		// truncated value.
		EXPECT_EQ(Parsed->SerializeAsString(), Bytes);
	};
	const int Fields = ForEachField(FieldDescriptor::CPPTYPE_INT32, false, Check) +
		ForEachField(FieldDescriptor::CPPTYPE_INT64, false, Check) + ForEachField(FieldDescriptor::CPPTYPE_ENUM, false, Check);
	EXPECT_GT(Fields, 0);
}

TEST(ReflectionSweep, UndeclaredEnumNumbersAreCarriedThroughParseAndMerge)
{
	const int Fields = ForEachField(FieldDescriptor::CPPTYPE_ENUM, true, [](const Descriptor& Type, const FieldDescriptor& Field) {
		const int Undeclared = 99;
		// 99 must be undeclared in every swept enum; if a schema declares it, the assertion stops
		// the check for that field.
		ASSERT_EQ(Field.enum_type()->FindValueByNumber(Undeclared), nullptr);
		std::unique_ptr<Message> Source = NewMessage(Type);
		const google::protobuf::Reflection& Reflection = *Source->GetReflection();
		if (Field.is_repeated())
		{
			// A repeated field gets one element and a singular field one value, so index 0 is what
			// is read back below.
			Reflection.AddEnumValue(Source.get(), &Field, Undeclared);
		}
		else
		{
			Reflection.SetEnumValue(Source.get(), &Field, Undeclared);
		}
		std::unique_ptr<Message> Parsed = NewMessage(Type);
		ASSERT_TRUE(Parsed->ParseFromString(Source->SerializeAsString()));
		std::unique_ptr<Message> Merged = NewMessage(Type);
		// The value passes through serialize, parse and merge in turn before it is read, so all
		// three must carry the undeclared number.
		Merged->MergeFrom(*Parsed);
		const int Read = Field.is_repeated() ? Reflection.GetRepeatedEnumValue(*Merged, &Field, 0)
											 : Reflection.GetEnumValue(*Merged, &Field);
		EXPECT_EQ(Read, Undeclared);
	});
	EXPECT_GT(Fields, 0);
}

TEST(ReflectionSweep, InvalidUtf8FailsTheParseOfEveryStringFieldButNoBytesField)
{
	const std::string Invalid = "ok\xC3\x28";
	// Captures the protobuf library's error log so each step below can count the errors it
	// produced.
	NoxaTest::FProtobufLogCapture Log;
	const int Strings = ForEachField(FieldDescriptor::CPPTYPE_STRING, true, [&](const Descriptor& Type, const FieldDescriptor& Field) {
		std::unique_ptr<Message> Source = NewMessage(Type);
		const google::protobuf::Reflection& Reflection = *Source->GetReflection();
		if (Field.is_repeated())
		{
			Reflection.AddString(Source.get(), &Field, Invalid);
		}
		else
		{
			Reflection.SetString(Source.get(), &Field, Invalid);
		}
		// String and bytes fields share CPPTYPE_STRING; only TYPE_STRING is expected to be UTF-8
		// checked.
		const bool bIsString = Field.type() == FieldDescriptor::TYPE_STRING;

		// Cleared before each step so the count below belongs to that step alone.
		Log.Clear();
		const std::string Bytes = Source->SerializeAsString();
		EXPECT_FALSE(Bytes.empty()) << "the text is written even when it is not UTF-8";
		EXPECT_EQ(Log.ErrorsNaming(Field.full_name()), bIsString ? 1 : 0) << "serializing";

		Log.Clear();
		std::unique_ptr<Message> Parsed = NewMessage(Type);
		// The parse is expected to fail for string fields only; bytes fields must accept the same
		// bytes.
		EXPECT_EQ(Parsed->ParseFromString(Bytes), !bIsString);
		EXPECT_EQ(Log.ErrorsNaming(Field.full_name()), bIsString ? 1 : 0) << "parsing";
		// Exactly one error in total for string fields, and none for bytes fields: no other field
		// may log anything.
		EXPECT_EQ(Log.Errors(), bIsString ? 1 : 0);
	});
	EXPECT_GT(Strings, 0);
}
