/*
 * Registers the module and its log category, and turns a full function signature into a short
 * caller name: a "[with ...]" tail becomes a map of template arguments, a lambda is cut back to
 * its enclosing function, qualifiers, parameters and return type are stripped, and template
 * parameters inside angle brackets are replaced by their arguments.
 */
#include "NoxaSDK.h"

#include "Modules/ModuleManager.h"

#include <map>

IMPLEMENT_MODULE(FDefaultModuleImpl, NoxaSDK);
DEFINE_LOG_CATEGORY(NoxaSDK);

namespace
{
	// Index of the bracket that opens the group closed at Close, or npos.
	size_t MatchingOpen(std::string_view Text, size_t Close, char Open, char Shut)
	{
		int Depth = 0;
		// Walks from Close down to 0 without unsigned wrap-around; the closing bracket makes Depth
		// 1, and the first index where it falls back to 0 is the matching opener.
		for (size_t Index = Close + 1; Index-- > 0;)
		{
			Depth += Text[Index] == Shut ? 1 : Text[Index] == Open ? -1 : 0;
			if (Depth == 0)
			{
				return Index;
			}
		}
		return std::string_view::npos;
	}

	std::string_view StripParameters(std::string_view Text)
	{
		// Repeats until a pass strips nothing, so stacked qualifiers such as ") const &&" all go,
		// whatever their order.
		for (bool bStripped = true; bStripped;)
		{
			bStripped = false;
			for (std::string_view Qualifier : {" const", " volatile", " &&", " &", " noexcept"})
			{
				if (Text.ends_with(Qualifier))
				{
					Text.remove_suffix(Qualifier.size());
					bStripped = true;
				}
			}
		}
		// With qualifiers gone, a trailing ")" closes the parameter list, so "A::B(int) const"
		// becomes "A::B"; an unmatched ")" leaves the text as it is.
		if (!Text.empty() && Text.back() == ')')
		{
			const size_t Open = MatchingOpen(Text, Text.size() - 1, '(', ')');
			if (Open != std::string_view::npos)
			{
				Text = Text.substr(0, Open);
			}
		}
		return Text;
	}

	// Drops the return type: the name starts after the last space outside brackets.
	std::string_view StripReturnType(std::string_view Text)
	{
		int Depth = 0;
		size_t Start = 0;
		for (size_t Index = 0; Index < Text.size(); ++Index)
		{
			const char Char = Text[Index];
			// Spaces inside "<...>" or "(...)", as in "TMap<int, int>", do not count as the end of
			// the return type.
			Depth += (Char == '<' || Char == '(') ? 1 : (Char == '>' || Char == ')') ? -1 : 0;
			if (Char == ' ' && Depth == 0)
			{
				Start = Index + 1;
			}
		}
		return Text.substr(Start);
	}

	// "T = UPerson; U = int" from the signature's "[with ...]" tail.
	std::map<std::string, std::string> TemplateArguments(std::string_view Tail)
	{
		std::map<std::string, std::string> Arguments;
		while (!Tail.empty())
		{
			const size_t End = Tail.find("; ");
			const std::string_view One = Tail.substr(0, End);
			const size_t Equals = One.find(" = ");
			if (Equals != std::string_view::npos)
			{
				// A repeated name keeps its first value, as emplace never overwrites; a piece
				// without " = " is skipped.
				Arguments.emplace(One.substr(0, Equals), One.substr(Equals + 3));
			}
			Tail = End == std::string_view::npos ? std::string_view() : Tail.substr(End + 2);
		}
		return Arguments;
	}

	bool IsIdentifierChar(char Char)
	{
		return (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || Char == '_';
	}

	// Writes each template parameter inside angle brackets as its argument, classes as "class X".
	std::string Substitute(std::string_view Name, const std::map<std::string, std::string>& Arguments)
	{
		std::string Out;
		int Depth = 0;
		for (size_t Index = 0; Index < Name.size();)
		{
			if (Depth > 0 && IsIdentifierChar(Name[Index]))
			{
				size_t End = Index;
				while (End < Name.size() && IsIdentifierChar(Name[End]))
				{
					++End;
				}
				const auto Found = Arguments.find(std::string(Name.substr(Index, End - Index)));
				const bool bClass = Found != Arguments.end() && !Found->second.empty() && (Found->second[0] == 'U' ||
					Found->second[0] == 'A' || Found->second[0] == 'F' || Found->second[0] == 'I');
				Out += Found == Arguments.end() ? std::string(Name.substr(Index, End - Index))
												: (bClass ? "class " : "") + Found->second;
				Index = End;
				continue;
			}
			Depth += Name[Index] == '<' ? 1 : Name[Index] == '>' ? -1 : 0;
			Out += Name[Index++];
		}
		return Out;
	}
}

std::string NoxaLog::CallerName(std::string_view FullSignature)
{
	std::map<std::string, std::string> Arguments;
	const size_t With = FullSignature.find(" [with ");
	if (With != std::string_view::npos && FullSignature.ends_with(']'))
	{
		// The offsets skip the 7 characters of " [with " and the closing "]".
		Arguments = TemplateArguments(FullSignature.substr(With + 7, FullSignature.size() - With - 8));
		FullSignature = FullSignature.substr(0, With);
	}
	// A lambda reports as the function it was written in.
	const size_t Lambda = FullSignature.find("::<lambda");
	if (Lambda != std::string_view::npos)
	{
		// Everything from "::<lambda" on goes, so "void A::B()::<lambda()>" leaves "void A::B()"
		// and finally "A::B".
		FullSignature = FullSignature.substr(0, Lambda);
	}
	// Worked example: "void F<T>::G(int) const [with T = UPerson]" gives "F<class UPerson>::G".
	return Substitute(StripReturnType(StripParameters(FullSignature)), Arguments);
}
