/*
 * Binds the recorder's handlers to the anchor service's three events and the hand service's two,
 * so each event raised appends its text to Events in the order raised.
 */
#include "ServiceEventRecorder.h"

#include "Services/AnchorServiceComponent.h"
#include "Services/HandSkeletonServiceComponent.h"

void UServiceEventRecorder::Listen(UAnchorServiceComponent* Service)
{
	Service->OnAnchorCreated.AddDynamic(this, &UServiceEventRecorder::Created);
	Service->OnAnchorDestroyed.AddDynamic(this, &UServiceEventRecorder::Destroyed);
	Service->OnTrackingLostCompensated.AddDynamic(this, &UServiceEventRecorder::Compensated);
}

void UServiceEventRecorder::Listen(UHandSkeletonServiceComponent* Service)
{
	Service->OnHandStreamStarted.AddDynamic(this, &UServiceEventRecorder::HandsStarted);
	Service->OnHandStreamStopped.AddDynamic(this, &UServiceEventRecorder::HandsStopped);
}
