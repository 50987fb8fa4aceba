*#List Structure items
*#List Structure counters
*#List Structure blobs
