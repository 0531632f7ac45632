/// The database's answers to the base protocols of the graphics side.
#pragma once

/// Attaches them to the database, layer and layout classes, and takes them off again.
void pvDbAttachBaseProtocols();
void pvDbDetachBaseProtocols();
