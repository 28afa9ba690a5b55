// FMath and the maths constants.
#pragma once

#include "HAL/Platform.h"
#include "Math/MathFwd.h"

#include <cmath>
#include <limits>
#include <type_traits>

// Single-precision constants are float literals, as in the engine: comparisons against a widened
// UE_SMALL_NUMBER / UE_KINDA_SMALL_NUMBER behave exactly as they do there.
#define UE_PI (3.1415926535897932f)
#define UE_SMALL_NUMBER (1.e-8f)
#define UE_KINDA_SMALL_NUMBER (1.e-4f)
#define UE_BIG_NUMBER (3.4e+38f)
#define UE_EULERS_NUMBER (2.71828182845904523536f)
#define UE_GOLDEN_RATIO (1.6180339887498948482045868343656381f)
#define UE_FLOAT_NON_FRACTIONAL (8388608.f)
#define UE_INV_PI (0.31830988618f)
#define UE_HALF_PI (1.57079632679f)
#define UE_TWO_PI (6.28318530717f)
#define UE_PI_SQUARED (9.86960440108f)
#define UE_SQRT_2 (1.4142135623730950488016887242097f)
#define UE_INV_SQRT_2 (0.70710678118654752440084436210485f)
#define UE_DELTA (0.00001f)
#define UE_FLOAT_NORMAL_THRESH (0.0001f)

#define UE_DOUBLE_PI (3.141592653589793238462643383279502884197169399)
#define UE_DOUBLE_SMALL_NUMBER (1.e-8)
#define UE_DOUBLE_KINDA_SMALL_NUMBER (1.e-4)
#define UE_DOUBLE_BIG_NUMBER (3.4e+38)
#define UE_DOUBLE_INV_PI (0.31830988618379067154)
#define UE_DOUBLE_HALF_PI (1.57079632679489661923)
#define UE_DOUBLE_TWO_PI (6.28318530717958647692)
#define UE_DOUBLE_SQRT_2 (1.4142135623730950488016887242097)
#define UE_DOUBLE_INV_SQRT_2 (0.70710678118654752440084436210485)
#define UE_DOUBLE_DELTA (0.00001)

// Thresholds for normalisation checks.
#define UE_THRESH_QUAT_NORMALIZED (0.01f)
#define UE_THRESH_VECTOR_NORMALIZED (0.01f)

namespace UE::Math::Private
{
template <typename A, typename B>
inline constexpr bool IsMixedArithmetic = std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && !std::is_same_v<A, B>;

template <typename A, typename B>
using TWider = std::common_type_t<A, B>;
} // namespace UE::Math::Private

namespace UE::Math::StandIn
{
// What the default constructors of the maths types put into the components the engine leaves
// uninitialised (FVector, FVector2D, FQuat, FRotator, FMatrix, FPlane, FLinearColor,
// FBoxSphereBounds: quiet NaN; FColor: 0xCD in every channel). Code that reads such a value before
// setting it then fails visibly instead of passing on a zero that the engine never promised.
// Filled in every build, not only in debug ones: uninitialised memory in a release build is often
// zero, so a test could pass there and fail in the engine.
template <typename T>
	requires std::is_floating_point_v<T>
inline constexpr T UnsetValue = std::numeric_limits<T>::quiet_NaN();
inline constexpr uint8 UnsetByte = 0xCD;
} // namespace UE::Math::StandIn

// FMath::Lerp dispatches to TCustomLerp<T>::Lerp for the types that specialise this with Value =
// true (rotators, quaternions); every other type gets the plain A + Alpha * (B - A).
template <typename T>
struct TCustomLerp
{
	static constexpr bool Value = false;
};

struct FMath
{
	// ---- basic ----------------------------------------------------------------------------------

	template <typename T>
	static constexpr FORCEINLINE T Abs(const T A)
	{
		return (A < T(0)) ? -A : A;
	}

	template <typename T>
	static constexpr FORCEINLINE T Sign(const T A)
	{
		return (A > T(0)) ? T(1) : ((A < T(0)) ? T(-1) : T(0));
	}

	// B unless B < A: a tie and a NaN in either argument give B.
	template <typename T>
	static constexpr FORCEINLINE T Max(const T A, const T B)
	{
		return (B < A) ? A : B;
	}

	// B unless A < B: a tie and a NaN in either argument give B.
	template <typename T>
	static constexpr FORCEINLINE T Min(const T A, const T B)
	{
		return (A < B) ? A : B;
	}

	template <typename A, typename B>
		requires UE::Math::Private::IsMixedArithmetic<A, B>
	static constexpr FORCEINLINE auto Max(const A X, const B Y)
	{
		using W = UE::Math::Private::TWider<A, B>;
		return Max<W>(W(X), W(Y));
	}

	template <typename A, typename B>
		requires UE::Math::Private::IsMixedArithmetic<A, B>
	static constexpr FORCEINLINE auto Min(const A X, const B Y)
	{
		using W = UE::Math::Private::TWider<A, B>;
		return Min<W>(W(X), W(Y));
	}

	template <typename T>
	static constexpr FORCEINLINE T Max3(const T A, const T B, const T C)
	{
		return Max(Max(A, B), C);
	}

	template <typename T>
	static constexpr FORCEINLINE T Min3(const T A, const T B, const T C)
	{
		return Min(Min(A, B), C);
	}

	// Max(Min(X, MaxValue), MinValue): an inverted range (MinValue > MaxValue) gives MinValue, a NaN X
	// gives MaxValue.
	template <typename T>
	static constexpr FORCEINLINE T Clamp(const T X, const T MinValue, const T MaxValue)
	{
		return Max(Min(X, MaxValue), MinValue);
	}

	template <typename T, typename U, typename V>
		requires(std::is_arithmetic_v<T> && std::is_arithmetic_v<U> && std::is_arithmetic_v<V> &&
				 !(std::is_same_v<T, U> && std::is_same_v<T, V>))
	static constexpr FORCEINLINE auto Clamp(const T X, const U MinValue, const V MaxValue)
	{
		using W = std::common_type_t<T, U, V>;
		return Clamp<W>(W(X), W(MinValue), W(MaxValue));
	}

	template <typename T>
	static constexpr FORCEINLINE T Square(const T A)
	{
		return A * A;
	}

	template <typename T>
	static constexpr FORCEINLINE T Cube(const T A)
	{
		return A * A * A;
	}

	// Comparand >= 0 ? ValueGEZero : ValueLTZero
	static constexpr FORCEINLINE float FloatSelect(float Comparand, float ValueGEZero, float ValueLTZero)
	{
		return Comparand >= 0.f ? ValueGEZero : ValueLTZero;
	}
	static constexpr FORCEINLINE double FloatSelect(double Comparand, double ValueGEZero, double ValueLTZero)
	{
		return Comparand >= 0.0 ? ValueGEZero : ValueLTZero;
	}

	// A + Alpha * (B - A). Alpha is floating point or of type T, as in the engine.
	template <typename T, typename U>
		requires(!TCustomLerp<T>::Value && (std::is_floating_point_v<U> || std::is_same_v<T, U>) && !std::is_same_v<T, bool>)
	static constexpr FORCEINLINE T Lerp(const T& A, const T& B, const U& Alpha)
	{
		return static_cast<T>(A + Alpha * (B - A));
	}
	// Rotators take the shortest way round, quaternions are slerped (see their TCustomLerp).
	template <typename T, typename U>
		requires TCustomLerp<T>::Value
	static FORCEINLINE T Lerp(const T& A, const T& B, const U& Alpha)
	{
		return TCustomLerp<T>::Lerp(A, B, Alpha);
	}
	// A and B of different types: both converted to the type of A * B first.
	template <typename T1, typename T2, typename T3>
		requires(!std::is_same_v<T1, T2> && !TCustomLerp<T1>::Value && !TCustomLerp<T2>::Value)
	static auto Lerp(const T1& A, const T2& B, const T3& Alpha) -> decltype(A * B)
	{
		using ABType = decltype(A * B);
		return Lerp(ABType(A), ABType(B), Alpha);
	}

	// ---- roots, powers, trigonometry -----------------------------------------------------------

	static FORCEINLINE float Sqrt(float Value) { return std::sqrt(Value); }
	static FORCEINLINE double Sqrt(double Value) { return std::sqrt(Value); }
	template <typename T>
		requires std::is_integral_v<T>
	static FORCEINLINE double Sqrt(T Value)
	{
		return std::sqrt(double(Value));
	}

	// Exact reciprocal square root (the engine may use an estimate refined by Newton steps).
	static FORCEINLINE float InvSqrt(float Value) { return 1.0f / std::sqrt(Value); }
	static FORCEINLINE double InvSqrt(double Value) { return 1.0 / std::sqrt(Value); }
	static FORCEINLINE float InvSqrtEst(float Value) { return InvSqrt(Value); }
	static FORCEINLINE double InvSqrtEst(double Value) { return InvSqrt(Value); }

	static FORCEINLINE float Pow(float A, float B) { return std::pow(A, B); }
	static FORCEINLINE double Pow(double A, double B) { return std::pow(A, B); }
	template <typename A, typename B>
		requires UE::Math::Private::IsMixedArithmetic<A, B>
	static FORCEINLINE auto Pow(A X, B Y)
	{
		using W = std::conditional_t<std::is_same_v<A, float> && std::is_integral_v<B>, float, std::common_type_t<A, B, float>>;
		return Pow(W(X), W(Y));
	}

	static FORCEINLINE float Exp(float Value) { return std::exp(Value); }
	static FORCEINLINE double Exp(double Value) { return std::exp(Value); }
	static FORCEINLINE float Loge(float Value) { return std::log(Value); }
	static FORCEINLINE double Loge(double Value) { return std::log(Value); }

	static FORCEINLINE float Sin(float Value) { return std::sin(Value); }
	static FORCEINLINE double Sin(double Value) { return std::sin(Value); }
	static FORCEINLINE float Cos(float Value) { return std::cos(Value); }
	static FORCEINLINE double Cos(double Value) { return std::cos(Value); }
	static FORCEINLINE float Tan(float Value) { return std::tan(Value); }
	static FORCEINLINE double Tan(double Value) { return std::tan(Value); }
	static FORCEINLINE float Atan(float Value) { return std::atan(Value); }
	static FORCEINLINE double Atan(double Value) { return std::atan(Value); }

	// Input clamped to [-1, 1].
	static FORCEINLINE float Asin(float Value) { return std::asin(Value < -1.f ? -1.f : (Value < 1.f ? Value : 1.f)); }
	static FORCEINLINE double Asin(double Value) { return std::asin(Value < -1.0 ? -1.0 : (Value < 1.0 ? Value : 1.0)); }
	static FORCEINLINE float Acos(float Value) { return std::acos(Value < -1.f ? -1.f : (Value < 1.f ? Value : 1.f)); }
	static FORCEINLINE double Acos(double Value) { return std::acos(Value < -1.0 ? -1.0 : (Value < 1.0 ? Value : 1.0)); }

	static FORCEINLINE float Atan2(float Y, float X) { return std::atan2(Y, X); }
	static FORCEINLINE double Atan2(double Y, double X) { return std::atan2(Y, X); }
	template <typename A, typename B>
		requires UE::Math::Private::IsMixedArithmetic<A, B>
	static FORCEINLINE auto Atan2(A Y, B X)
	{
		using W = std::common_type_t<A, B, float>;
		return Atan2(W(Y), W(X));
	}

	static FORCEINLINE void SinCos(float* ScalarSin, float* ScalarCos, float Value)
	{
		*ScalarSin = std::sin(Value);
		*ScalarCos = std::cos(Value);
	}
	static FORCEINLINE void SinCos(double* ScalarSin, double* ScalarCos, double Value)
	{
		*ScalarSin = std::sin(Value);
		*ScalarCos = std::cos(Value);
	}

	// Arcsine by a 7th-degree minimax polynomial of acos(|x|)/sqrt(1-|x|) (max error about 2e-8 rad
	// in exact arithmetic), evaluated in float. Input clamped to [-1, 1].
	static FORCEINLINE float FastAsin(float Value)
	{
		constexpr float HalfPi = 1.5707963050f;
		const bool bNonNegative = (Value >= 0.f);
		const float X = Abs(Value);
		float OneMinusX = 1.f - X;
		if (OneMinusX < 0.f)
		{
			OneMinusX = 0.f;
		}
		const float Root = std::sqrt(OneMinusX);
		float Result = ((((((-0.0012624911f * X + 0.0066700901f) * X - 0.0170881256f) * X + 0.0308918810f) * X -
						  0.0501743046f) * X + 0.0889789874f) * X - 0.2145988016f) * X + HalfPi;
		Result *= Root; // acos(|x|)
		return bNonNegative ? HalfPi - Result : Result - HalfPi;
	}
	// The double overload has no approximation: it is Asin.
	static FORCEINLINE double FastAsin(double Value) { return Asin(Value); }

	// Floating-point remainder with the sign of X; 0 (instead of NaN) when |Y| is (nearly) zero.
	static FORCEINLINE float Fmod(float X, float Y)
	{
		return (Abs(Y) <= 1.e-8f) ? 0.f : std::fmod(X, Y);
	}
	static FORCEINLINE double Fmod(double X, double Y)
	{
		return (Abs(Y) <= 1.e-8) ? 0.0 : std::fmod(X, Y);
	}
	template <typename A, typename B>
		requires UE::Math::Private::IsMixedArithmetic<A, B>
	static FORCEINLINE auto Fmod(A X, B Y)
	{
		using W = std::common_type_t<A, B, float>;
		return Fmod(W(X), W(Y));
	}

	// ---- rounding ------------------------------------------------------------------------------

	static FORCEINLINE int32 TruncToInt32(float F) { return static_cast<int32>(F); }
	static FORCEINLINE int32 TruncToInt32(double F) { return static_cast<int32>(F); }
	static FORCEINLINE int32 TruncToInt(float F) { return static_cast<int32>(F); }
	static FORCEINLINE int64 TruncToInt(double F) { return static_cast<int64>(F); }
	static FORCEINLINE float TruncToFloat(float F) { return std::trunc(F); }
	static FORCEINLINE double TruncToDouble(double F) { return std::trunc(F); }
	static FORCEINLINE int32 FloorToInt32(float F) { return static_cast<int32>(std::floor(F)); }
	static FORCEINLINE int32 FloorToInt32(double F) { return static_cast<int32>(std::floor(F)); }
	static FORCEINLINE int32 FloorToInt(float F) { return static_cast<int32>(std::floor(F)); }
	static FORCEINLINE int64 FloorToInt(double F) { return static_cast<int64>(std::floor(F)); }
	static FORCEINLINE float FloorToFloat(float F) { return std::floor(F); }
	static FORCEINLINE double FloorToDouble(double F) { return std::floor(F); }
	static FORCEINLINE int32 CeilToInt32(float F) { return static_cast<int32>(std::ceil(F)); }
	static FORCEINLINE int32 CeilToInt32(double F) { return static_cast<int32>(std::ceil(F)); }
	static FORCEINLINE int32 CeilToInt(float F) { return static_cast<int32>(std::ceil(F)); }
	static FORCEINLINE int64 CeilToInt(double F) { return static_cast<int64>(std::ceil(F)); }
	static FORCEINLINE float CeilToFloat(float F) { return std::ceil(F); }
	static FORCEINLINE double CeilToDouble(double F) { return std::ceil(F); }
	// Rounds half up (floor(F + 0.5)).
	static FORCEINLINE int32 RoundToInt32(float F) { return FloorToInt32(F + 0.5f); }
	static FORCEINLINE int32 RoundToInt32(double F) { return FloorToInt32(F + 0.5); }
	static FORCEINLINE int32 RoundToInt(float F) { return FloorToInt32(F + 0.5f); }
	static FORCEINLINE int64 RoundToInt(double F) { return FloorToInt(F + 0.5); }
	static FORCEINLINE float RoundToFloat(float F) { return std::floor(F + 0.5f); }
	static FORCEINLINE double RoundToDouble(double F) { return std::floor(F + 0.5); }

	// ---- classification and comparison ---------------------------------------------------------

	static FORCEINLINE bool IsNaN(float A) { return std::isnan(A); }
	static FORCEINLINE bool IsNaN(double A) { return std::isnan(A); }
	static FORCEINLINE bool IsFinite(float A) { return std::isfinite(A); }
	static FORCEINLINE bool IsFinite(double A) { return std::isfinite(A); }

	// |Value| <= ErrorTolerance.
	static constexpr FORCEINLINE bool IsNearlyZero(float Value, float ErrorTolerance = UE_SMALL_NUMBER)
	{
		return Abs(Value) <= ErrorTolerance;
	}
	static constexpr FORCEINLINE bool IsNearlyZero(double Value, double ErrorTolerance = UE_DOUBLE_SMALL_NUMBER)
	{
		return Abs(Value) <= ErrorTolerance;
	}
	template <typename A, typename B>
		requires UE::Math::Private::IsMixedArithmetic<A, B>
	static constexpr FORCEINLINE bool IsNearlyZero(A Value, B ErrorTolerance)
	{
		using W = std::common_type_t<A, B, float>;
		return Abs(W(Value)) <= W(ErrorTolerance);
	}

	// |A - B| <= ErrorTolerance.
	static constexpr FORCEINLINE bool IsNearlyEqual(float A, float B, float ErrorTolerance = UE_SMALL_NUMBER)
	{
		return Abs(A - B) <= ErrorTolerance;
	}
	static constexpr FORCEINLINE bool IsNearlyEqual(double A, double B, double ErrorTolerance = UE_DOUBLE_SMALL_NUMBER)
	{
		return Abs(A - B) <= ErrorTolerance;
	}
	template <typename A, typename B, typename C>
		requires(std::is_arithmetic_v<A> && std::is_arithmetic_v<B> && std::is_arithmetic_v<C> &&
				 !(std::is_same_v<A, B> && std::is_same_v<A, C>))
	static constexpr FORCEINLINE bool IsNearlyEqual(A X, B Y, C ErrorTolerance)
	{
		using W = std::common_type_t<A, B, C, float>;
		return Abs(W(X) - W(Y)) <= W(ErrorTolerance);
	}
	template <typename A, typename B>
		requires UE::Math::Private::IsMixedArithmetic<A, B>
	static constexpr FORCEINLINE bool IsNearlyEqual(A X, B Y)
	{
		using W = std::common_type_t<A, B, float>;
		return IsNearlyEqual(W(X), W(Y));
	}

	// ---- angles --------------------------------------------------------------------------------

	static constexpr FORCEINLINE float DegreesToRadians(float DegVal) { return DegVal * (UE_PI / 180.f); }
	static constexpr FORCEINLINE double DegreesToRadians(double DegVal) { return DegVal * (UE_DOUBLE_PI / 180.0); }
	static constexpr FORCEINLINE float RadiansToDegrees(float RadVal) { return RadVal * (180.f / UE_PI); }
	static constexpr FORCEINLINE double RadiansToDegrees(double RadVal) { return RadVal * (180.0 / UE_DOUBLE_PI); }
	template <typename T>
		requires std::is_integral_v<T>
	static constexpr FORCEINLINE double DegreesToRadians(T DegVal)
	{
		return DegreesToRadians(double(DegVal));
	}
	template <typename T>
		requires std::is_integral_v<T>
	static constexpr FORCEINLINE double RadiansToDegrees(T RadVal)
	{
		return RadiansToDegrees(double(RadVal));
	}

	// Angle brought into [-180, 180] by whole turns.
	template <typename T>
		requires std::is_floating_point_v<T>
	static T UnwindDegrees(T A)
	{
		while (A > T(180))
		{
			A -= T(360);
		}
		while (A < T(-180))
		{
			A += T(360);
		}
		return A;
	}

	// ---- random numbers (seedable, independent of rand()/RAND_MAX) -----------------------------

	// Seeds the generator shared by Rand, FRand, RandHelper and RandRange.
	static void RandInit(int32 Seed);
	// Uniform integer in [0, 2^31 - 1].
	static int32 Rand();
	// Uniform float in [0, 1).
	static float FRand();
	// Uniform integer in [0, A); 0 when A <= 0.
	static int32 RandHelper(int32 A);
	// Uniform integer in [Min, Max].
	static int32 RandRange(int32 Min, int32 Max);
	// Uniform value in [InMin, InMax).
	static float FRandRange(float InMin, float InMax) { return InMin + (InMax - InMin) * FRand(); }
	static double FRandRange(double InMin, double InMax) { return InMin + (InMax - InMin) * double(FRand()); }

	// ---- matrices ------------------------------------------------------------------------------

	// Scalar 4x4 inverse; Dst == Src allowed. Returns false and stores identity when not invertible
	// (determinant zero or not finite).
	static bool MatrixInverse(FMatrix44f* DstMatrix, const FMatrix44f* SrcMatrix);
	static bool MatrixInverse(FMatrix44d* DstMatrix, const FMatrix44d* SrcMatrix);
};
