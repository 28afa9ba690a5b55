/*
 * Records debug box and sphere draws as FDebugShape entries in one process-wide list, which
 * TakeDebugShapes hands over and empties; every access holds the same mutex.
 */
#include "DrawDebugHelpers.h"

#include "Tests/DebugDrawHooks.h"

#include <mutex>

namespace
{
	// Function-local statics are built on first call, so recording works no matter which static
	// initialisers run first.
	std::mutex& ShapesMutex()
	{
		static std::mutex Mutex;
		return Mutex;
	}

	TArray<UE::Engine::StandIn::FDebugShape>& Shapes()
	{
		static TArray<UE::Engine::StandIn::FDebugShape> Recorded;
		return Recorded;
	}

	void Record(const UE::Engine::StandIn::FDebugShape& Shape)
	{
		std::lock_guard<std::mutex> Lock(ShapesMutex());
		Shapes().Add(Shape);
	}
}

void DrawDebugBox(const UWorld* InWorld, FVector const& Center, FVector const& Extent, FColor const& Color, bool bPersistentLines, float LifeTime,
	uint8 DepthPriority, float Thickness)
{
	using UE::Engine::StandIn::FDebugShape;
	Record(FDebugShape{FDebugShape::EKind::Box, InWorld, Center, Extent, 0, Color, bPersistentLines, LifeTime, DepthPriority, Thickness});
}

void DrawDebugSphere(const UWorld* InWorld, FVector const& Center, float Radius, int32 Segments, FColor const& Color, bool bPersistentLines,
	float LifeTime, uint8 DepthPriority, float Thickness)
{
	using UE::Engine::StandIn::FDebugShape;
	// A sphere stores its radius in all three extent components and keeps its segment count; boxes
	// store zero segments.
	Record(FDebugShape{FDebugShape::EKind::Sphere, InWorld, Center, FVector(Radius), Segments, Color, bPersistentLines, LifeTime, DepthPriority, Thickness});
}

namespace UE::Engine::StandIn
{
	TArray<FDebugShape> TakeDebugShapes()
	{
		std::lock_guard<std::mutex> Lock(ShapesMutex());
		// Copying and clearing under one lock puts each concurrently recorded shape in exactly one
		// batch.
		TArray<FDebugShape> Taken = Shapes();
		Shapes().Empty();
		return Taken;
	}
}
