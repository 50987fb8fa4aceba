*#List Structure customer
*#List Structure ORDERS
*#List Structure both
*#List Structure noindex
*#List Structure badver
*#List Structure loop
*#List Structure broken
*#List Structure short
