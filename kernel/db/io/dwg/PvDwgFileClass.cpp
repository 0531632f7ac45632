#include "kernel/db/io/dwg/PvDwgFileClass.h"

#include "kernel/db/entities/PvDbEntity.h"

PvDwgFileClass::PvDwgFileClass(Record record)
    : PvDwgFileClassTexts{std::move(record.name), std::move(record.dxfName), std::move(record.appName)},
      PvRxClass({.name = PvDwgFileClassTexts::name,
                 .dxfName = PvDwgFileClassTexts::dxfName,
                 .appName = PvDwgFileClassTexts::appName,
                 .version = record.version,
                 .maintenanceVersion = record.maintenanceVersion,
                 .proxyFlags = record.proxyFlags,
                 .isAbstract = true},
                record.isEntity ? PvDbEntity::classDescriptor() : PvDbObject::classDescriptor()),
      m_wasProxy(record.wasProxy)
{}
