// Collects what the Protocol Buffers runtime logs while an instance is alive.
#pragma once

#include <google/protobuf/stubs/logging.h>

#include <string>
#include <vector>

namespace NoxaTest
{
	class FProtobufLogCapture
	{
	public:
		FProtobufLogCapture();
		~FProtobufLogCapture();

		void Clear() { Lines.clear(); }
		int Errors() const;
		// Error lines that name the field by its full name in quotes, as the runtime writes it.
		int ErrorsNaming(const std::string& FullFieldName) const;

	private:
		struct FLine
		{
			google::protobuf::LogLevel Level;
			std::string Text;
		};
		static void Handle(google::protobuf::LogLevel Level, const char* File, int Line, const std::string& Message);
		static FProtobufLogCapture* Active;

		std::vector<FLine> Lines;
		google::protobuf::LogHandler* Previous = nullptr;
	};
}
