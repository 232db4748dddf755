#pragma once
// The database layout, created or brought up to date when the database opens.

class Connection;

void migrateSchema(Connection& connection);
