/*
 * Routes Protocol Buffers log lines into the capture named by Active: the constructor sets Active
 * and installs Handle, and the destructor restores the previous handler and clears Active. While
 * Active is null, Handle drops every line.
 */
#include "ProtobufLogCapture.h"

namespace NoxaTest
{
	FProtobufLogCapture* FProtobufLogCapture::Active = nullptr;

	FProtobufLogCapture::FProtobufLogCapture()
	{
		Active = this;
		Previous = google::protobuf::SetLogHandler(&FProtobufLogCapture::Handle);
	}

	FProtobufLogCapture::~FProtobufLogCapture()
	{
		google::protobuf::SetLogHandler(Previous);
		Active = nullptr;
	}

	int FProtobufLogCapture::Errors() const
	{
		int Count = 0;
		for (const FLine& Line : Lines)
		{
			Count += Line.Level == google::protobuf::LOGLEVEL_ERROR;
		}
		return Count;
	}

	int FProtobufLogCapture::ErrorsNaming(const std::string& FullFieldName) const
	{
		int Count = 0;
		for (const FLine& Line : Lines)
		{
			// Requiring the quotes means a field whose full name merely contains FullFieldName is
			// not counted.
			Count += Line.Level == google::protobuf::LOGLEVEL_ERROR && Line.Text.find("'" + FullFieldName + "'") != std::string::npos;
		}
		return Count;
	}

	void FProtobufLogCapture::Handle(google::protobuf::LogLevel Level, const char*, int, const std::string& Message)
	{
		if (Active)
		{
			Active->Lines.push_back({Level, Message});
		}
	}
}
