// Out-of-line parts of FMath: scalar matrix inverse, random numbers, and the maths ensure report.

#include "Math/MathEnsure.h"
#include "Math/Matrix.h"
#include "Math/UnrealMathUtility.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>

// ---- matrix inverse -------------------------------------------------------------------------------

namespace
{
// Inverse by cofactors; Dst may alias Src.
template <typename T>
bool ScalarMatrixInverse(UE::Math::TMatrix<T>* DstMatrix, const UE::Math::TMatrix<T>* SrcMatrix)
{
	// Copying the source first lets DstMatrix be the same object as SrcMatrix.
	const UE::Math::TMatrix<T> Src = *SrcMatrix;
	const auto& M = Src.M;

	// 2x2 minors of the lower two rows and of the upper two rows.
	const T S0 = M[0][0] * M[1][1] - M[1][0] * M[0][1];
	const T S1 = M[0][0] * M[1][2] - M[1][0] * M[0][2];
	const T S2 = M[0][0] * M[1][3] - M[1][0] * M[0][3];
	const T S3 = M[0][1] * M[1][2] - M[1][1] * M[0][2];
	const T S4 = M[0][1] * M[1][3] - M[1][1] * M[0][3];
	const T S5 = M[0][2] * M[1][3] - M[1][2] * M[0][3];

	// The C values are the matching minors of rows 2 and 3. The determinant pairs each S with the
	// C over the complementary columns, for example S0 (columns 0 and 1) with C5 (columns 2 and
	// 3).
	const T C5 = M[2][2] * M[3][3] - M[3][2] * M[2][3];
	const T C4 = M[2][1] * M[3][3] - M[3][1] * M[2][3];
	const T C3 = M[2][1] * M[3][2] - M[3][1] * M[2][2];
	const T C2 = M[2][0] * M[3][3] - M[3][0] * M[2][3];
	const T C1 = M[2][0] * M[3][2] - M[3][0] * M[2][2];
	const T C0 = M[2][0] * M[3][1] - M[3][0] * M[2][1];

	// For the identity only S0 and C5 are 1, so Det is 1; for a diagonal of 2s, S0 = C5 = 4 and
	// Det is 16.
	const T Det = S0 * C5 - S1 * C4 + S2 * C3 + S3 * C2 - S4 * C1 + S5 * C0;
	// A zero, infinite or NaN determinant leaves the identity in DstMatrix and returns false.
	if (Det == T(0) || !FMath::IsFinite(Det))
	{
		*DstMatrix = UE::Math::TMatrix<T>::Identity;
		return false;
	}
	const T InvDet = T(1) / Det;

	UE::Math::TMatrix<T> R;
	// Each entry is a 3x3 cofactor built from the minors and already transposed; for the diagonal
	// of 2s, R.M[0][0] = 2 * 4 / 16 = 0.5.
	R.M[0][0] = (M[1][1] * C5 - M[1][2] * C4 + M[1][3] * C3) * InvDet;
	R.M[0][1] = (-M[0][1] * C5 + M[0][2] * C4 - M[0][3] * C3) * InvDet;
	R.M[0][2] = (M[3][1] * S5 - M[3][2] * S4 + M[3][3] * S3) * InvDet;
	R.M[0][3] = (-M[2][1] * S5 + M[2][2] * S4 - M[2][3] * S3) * InvDet;

	R.M[1][0] = (-M[1][0] * C5 + M[1][2] * C2 - M[1][3] * C1) * InvDet;
	R.M[1][1] = (M[0][0] * C5 - M[0][2] * C2 + M[0][3] * C1) * InvDet;
	R.M[1][2] = (-M[3][0] * S5 + M[3][2] * S2 - M[3][3] * S1) * InvDet;
	R.M[1][3] = (M[2][0] * S5 - M[2][2] * S2 + M[2][3] * S1) * InvDet;

	R.M[2][0] = (M[1][0] * C4 - M[1][1] * C2 + M[1][3] * C0) * InvDet;
	R.M[2][1] = (-M[0][0] * C4 + M[0][1] * C2 - M[0][3] * C0) * InvDet;
	R.M[2][2] = (M[3][0] * S4 - M[3][1] * S2 + M[3][3] * S0) * InvDet;
	R.M[2][3] = (-M[2][0] * S4 + M[2][1] * S2 - M[2][3] * S0) * InvDet;

	R.M[3][0] = (-M[1][0] * C3 + M[1][1] * C1 - M[1][2] * C0) * InvDet;
	R.M[3][1] = (M[0][0] * C3 - M[0][1] * C1 + M[0][2] * C0) * InvDet;
	R.M[3][2] = (-M[3][0] * S3 + M[3][1] * S1 - M[3][2] * S0) * InvDet;
	R.M[3][3] = (M[2][0] * S3 - M[2][1] * S1 + M[2][2] * S0) * InvDet;

	*DstMatrix = R;
	return true;
}
} // namespace

bool FMath::MatrixInverse(FMatrix44f* DstMatrix, const FMatrix44f* SrcMatrix)
{
	return ScalarMatrixInverse(DstMatrix, SrcMatrix);
}

bool FMath::MatrixInverse(FMatrix44d* DstMatrix, const FMatrix44d* SrcMatrix)
{
	return ScalarMatrixInverse(DstMatrix, SrcMatrix);
}

// ---- random numbers -----------------------------------------------------------------------------

namespace
{
std::mutex GRandMutex;
std::mt19937& RandEngine()
{
	// One engine seeded with 0, so without RandInit every run draws the same sequence; every
	// function below shares it under GRandMutex.
	static std::mt19937 Engine(0u);
	return Engine;
}
} // namespace

void FMath::RandInit(int32 Seed)
{
	std::lock_guard<std::mutex> Lock(GRandMutex);
	// A negative seed is reinterpreted as its unsigned bit pattern, so -1 becomes 4294967295.
	RandEngine().seed(static_cast<std::mt19937::result_type>(static_cast<uint32>(Seed)));
}

int32 FMath::Rand()
{
	std::lock_guard<std::mutex> Lock(GRandMutex);
	// Both bounds are inclusive, which covers every non-negative int32.
	std::uniform_int_distribution<int32> Dist(0, 0x7fffffff);
	return Dist(RandEngine());
}

float FMath::FRand()
{
	std::lock_guard<std::mutex> Lock(GRandMutex);
	// 24 random bits give every float in [0, 1) on a 2^-24 grid; never returns 1.
	const uint32 Bits = static_cast<uint32>(RandEngine()() >> 8);
	return static_cast<float>(Bits) * (1.0f / 16777216.0f);
}

int32 FMath::RandHelper(int32 A)
{
	// A zero or negative A returns 0 without drawing, so the sequence does not advance.
	if (A <= 0)
	{
		return 0;
	}
	std::lock_guard<std::mutex> Lock(GRandMutex);
	std::uniform_int_distribution<int32> Dist(0, A - 1);
	return Dist(RandEngine());
}

int32 FMath::RandRange(int32 Min, int32 Max)
{
	// An empty or reversed range returns Min without drawing.
	if (Max <= Min)
	{
		return Min;
	}
	std::lock_guard<std::mutex> Lock(GRandMutex);
	// Results lie in [Min, Max], with both ends included.
	std::uniform_int_distribution<int64> Dist{int64{Min}, int64{Max}};
	return static_cast<int32>(Dist(RandEngine()));
}

// ---- ensure report ------------------------------------------------------------------------------

namespace
{
// This counter is separate from the one FDebug keeps, so ReportEnsureFailure and
// FDebug::EnsureFailed are counted apart.
std::atomic<int32> GEnsureFailureCount{0};
std::atomic<UE::Math::StandIn::FEnsureHandler> GEnsureHandler{nullptr};

// Prints only the first failure at each site; later ones are counted but stay silent.
void DefaultEnsureHandler(const ANSICHAR* Expression, const ANSICHAR* File, int32 Line, bool bFirstAtSite)
{
	if (bFirstAtSite)
	{
		std::fprintf(stderr, "Ensure condition failed: %s [File:%s] [Line: %d]\n", Expression, File, Line);
	}
}
} // namespace

namespace UE::Math::StandIn
{
void ReportEnsureFailure(const ANSICHAR* Expression, const ANSICHAR* File, int32 Line, bool bFirstAtSite)
{
	// Every failure is counted, whether or not a handler is installed and whether or not anything
	// is printed.
	GEnsureFailureCount.fetch_add(1, std::memory_order_relaxed);
	const FEnsureHandler Handler = GEnsureHandler.load(std::memory_order_acquire);
	(Handler ? Handler : &DefaultEnsureHandler)(Expression, File, Line, bFirstAtSite);
}

FEnsureHandler SetEnsureHandler(FEnsureHandler Handler)
{
	// Returns the previous handler; installing nullptr brings back the default printer.
	return GEnsureHandler.exchange(Handler, std::memory_order_acq_rel);
}

int32 GetEnsureFailureCount()
{
	return GEnsureFailureCount.load(std::memory_order_relaxed);
}

void ResetEnsureFailureCount()
{
	GEnsureFailureCount.store(0, std::memory_order_relaxed);
}
} // namespace UE::Math::StandIn
