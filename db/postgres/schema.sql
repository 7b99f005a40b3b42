-- Tables of the stock repair run, for PostgreSQL test and demo databases.

CREATE TABLE CDOCUM (
  CDocuTip CHAR(7) NOT NULL,
  CDocuNro INTEGER NOT NULL,
  Nro_acreed INTEGER NOT NULL,
  CDocuDto1 DECIMAL(5,2),
  CDocuDto2 DECIMAL(5,2),
  CDocuMoned SMALLINT,
  CDocuVale CHAR(1),
  CDocuAfcTi CHAR(7),
  CDocuAfcNr INTEGER,
  CDocuAfcFc DATE,
  PRIMARY KEY (CDocuTip, CDocuNro, Nro_acreed)
);

CREATE TABLE CDOCUL (
  CDocuTip CHAR(7) NOT NULL,
  CDocuNro INTEGER NOT NULL,
  Nro_acreed INTEGER NOT NULL,
  CDocuNroLi SMALLINT NOT NULL,
  CDocuBoniL DECIMAL(5,2),
  CDocuDescL DECIMAL(5,2),
  CDocuCanti DECIMAL(11,3),
  CPrecio DECIMAL(13,4),
  CDocuCantB INTEGER,
  Cod_deposi SMALLINT,
  CLogFecha DATE,
  Cod_prod DECIMAL(15,0),
  PRIMARY KEY (CDocuTip, CDocuNro, Nro_acreed, CDocuNroLi)
);

CREATE TABLE DOCUME (
  DocuTip CHAR(7) NOT NULL,
  DocuNro INTEGER NOT NULL,
  DocuAfcTip CHAR(7),
  DocuAfcNro INTEGER,
  DocuAfcFch DATE,
  PRIMARY KEY (DocuTip, DocuNro)
);

CREATE TABLE TRASIE (
  RasiTip CHAR(7) NOT NULL,
  RasiNro INTEGER NOT NULL,
  RasiAfcTip CHAR(7),
  RasiAfcNro INTEGER,
  RasiFch DATE,
  PRIMARY KEY (RasiTip, RasiNro)
);

CREATE TABLE PRODUC (
  Cod_prod DECIMAL(15,0) NOT NULL,
  Cod_famili SMALLINT,
  SFamCod INTEGER,
  ProdFactor DECIMAL(11,3),
  ProdMult DECIMAL(15,0),
  ProdUCOMFe DATE,
  Ucomn_prod DECIMAL(13,4),
  Ucodo_prod DECIMAL(13,4),
  UCOMCant DECIMAL(11,3),
  UCOMMon SMALLINT,
  PRIMARY KEY (Cod_prod)
);

CREATE TABLE SUBFAM (
  Cod_famili SMALLINT NOT NULL,
  SFamCod INTEGER NOT NULL,
  StkActua CHAR(1),
  ComActua CHAR(1),
  VenActua CHAR(1),
  CstActua CHAR(1),
  PiezActua CHAR(1),
  LoteActua CHAR(1),
  SFamTipo CHAR(2),
  PRIMARY KEY (Cod_famili, SFamCod)
);

CREATE TABLE STKMOV (
  SisCod CHAR(3) NOT NULL,
  StkMTipo CHAR(7) NOT NULL,
  StkMNro INTEGER NOT NULL,
  StkMCuen INTEGER NOT NULL,
  StkMLin SMALLINT NOT NULL,
  Cod_deposi SMALLINT,
  StkMFech DATE,
  StkMCMNUCo DECIMAL(13,4),
  StkMCMOUCo DECIMAL(13,4),
  StkMCUSUCo DECIMAL(13,4),
  StkMMon SMALLINT,
  StkMOriCan DECIMAL(11,3),
  StkMLogCan DECIMAL(11,3),
  StkMBltCan INTEGER,
  StkMPrec DECIMAL(13,4),
  Cod_prod DECIMAL(15,0),
  StkmOrden CHAR(20),
  StkMCMNPon DECIMAL(13,4),
  StkMCMOPon DECIMAL(13,4),
  StkMCUSPon DECIMAL(13,4),
  StkMDto DECIMAL(5,2),
  StkMCDif CHAR(1),
  DCMV_COD_M INTEGER,
  StkMTipoOr CHAR(7),
  DMSK_ORDEN INTEGER,
  DMSK_FEC_P DATE,
  PRIMARY KEY (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin)
);

CREATE TABLE STKLOT (
  SisCod CHAR(3) NOT NULL,
  StkMTipo CHAR(7) NOT NULL,
  StkMNro INTEGER NOT NULL,
  StkMCuen INTEGER NOT NULL,
  StkMLin SMALLINT NOT NULL,
  Cod_deposi SMALLINT NOT NULL,
  LoteCod CHAR(15) NOT NULL,
  PallNro INTEGER NOT NULL,
  StkLStat SMALLINT,
  StkLCant DECIMAL(11,3),
  StkLBlts INTEGER,
  LoteProd DECIMAL(15,0),
  LoteMovFec DATE,
  PRIMARY KEY (SisCod, StkMTipo, StkMNro, StkMCuen, StkMLin, Cod_deposi, LoteCod, PallNro)
);

CREATE TABLE LOTES (
  Cod_prod DECIMAL(15,0) NOT NULL,
  LoteCod CHAR(15) NOT NULL,
  LoteCant DECIMAL(11,3),
  LoteBlts INTEGER,
  LoteStkP DECIMAL(11,3),
  LoteStkB INTEGER,
  PRIMARY KEY (Cod_prod, LoteCod)
);

CREATE TABLE LOTDEP (
  Cod_prod DECIMAL(15,0) NOT NULL,
  LoteCod CHAR(15) NOT NULL,
  Cod_deposi SMALLINT NOT NULL,
  LoteStkD DECIMAL(11,3),
  LoteStBD INTEGER,
  PRIMARY KEY (Cod_prod, LoteCod, Cod_deposi)
);

CREATE TABLE PALLETS (
  PallNro INTEGER NOT NULL,
  PallDepo SMALLINT,
  PRIMARY KEY (PallNro)
);

CREATE TABLE MONEDA (
  Cod_moneda SMALLINT NOT NULL,
  PRIMARY KEY (Cod_moneda)
);

CREATE TABLE COTIZA (
  Cod_moneda SMALLINT NOT NULL,
  Fecha_coti DATE NOT NULL,
  Imp_cotiz DECIMAL(13,4),
  Arbitraje_ DECIMAL(13,4),
  MoneIndice DECIMAL(13,5),
  PRIMARY KEY (Cod_moneda, Fecha_coti)
);

CREATE TABLE IMPUTA (
  Cod_imputa DECIMAL(8,3) NOT NULL,
  Cod_rubro INTEGER,
  PRIMARY KEY (Cod_imputa)
);

CREATE TABLE RUBROS (
  Cod_rubro INTEGER NOT NULL,
  Cod_moneda SMALLINT,
  PRIMARY KEY (Cod_rubro)
);

CREATE TABLE FOLDER (
  CarpTipo CHAR(4) NOT NULL,
  CarpNro INTEGER NOT NULL,
  CarpFch4 DATE,
  PRIMARY KEY (CarpTipo, CarpNro)
);

CREATE TABLE LOGIN (
  LogiWkSt CHAR(10) NOT NULL,
  WkstUsua SMALLINT,
  PRIMARY KEY (LogiWkSt)
);

CREATE TABLE USUARI (
  UsuaCod SMALLINT NOT NULL,
  UsuaNom CHAR(10),
  PRIMARY KEY (UsuaCod)
);
