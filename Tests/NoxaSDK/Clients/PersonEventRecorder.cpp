/*
 * Subscribes the recorder to the consumer's six person delegates, so each broadcast appends a
 * prefixed entry to Events in arrival order.
 */
#include "PersonEventRecorder.h"

#include "Clients/SkeletonConsumer.h"

void UPersonEventRecorder::Listen(USkeletonConsumer* Consumer)
{
	// Dynamic delegates bind through reflection, which is why every handler in the header is a
	// UFUNCTION.
	Consumer->OnPersonDetected.AddDynamic(this, &UPersonEventRecorder::Detected);
	Consumer->OnPersonUpdated.AddDynamic(this, &UPersonEventRecorder::Updated);
	Consumer->OnPersonTrackingLost.AddDynamic(this, &UPersonEventRecorder::Lost);
	Consumer->OnPersonTrackingRecovered.AddDynamic(this, &UPersonEventRecorder::Recovered);
	Consumer->OnPersonDestroyed.AddDynamic(this, &UPersonEventRecorder::Destroyed);
	Consumer->OnActivePersonChanged.AddDynamic(this, &UPersonEventRecorder::Active);
}
