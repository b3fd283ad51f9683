/* Writes the ICC fixtures of this folder with Little CMS 2: cc make-icc-fixtures.c -llcms2 && ./a.out */
#include <lcms2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
static void save(cmsHPROFILE p, const char* path){
  cmsUInt32Number n=0; cmsSaveProfileToMem(p,NULL,&n); void* b=malloc(n); cmsSaveProfileToMem(p,b,&n);
  FILE* f=fopen(path,"wb"); fwrite(b,1,n,f); fclose(f); free(b); printf("%s %u\n",path,n);}
static void be32(unsigned char* p, unsigned v){p[0]=v>>24;p[1]=v>>16;p[2]=v>>8;p[3]=v;}
int main(){
  /* 1: a display profile */
  cmsHPROFILE srgb=cmsCreate_sRGBProfile();
  save(srgb,"lcms-srgb-display.icc");
  /* 2: a device link written by lcms itself: sRGB to a gamma 1.8 RGB, a 9-point grid */
  cmsCIExyY wp; cmsWhitePointFromTemp(&wp,6504);
  cmsCIExyYTRIPLE prim={{0.64,0.33,1},{0.21,0.71,1},{0.15,0.06,1}};
  cmsToneCurve* g=cmsBuildGamma(NULL,1.8); cmsToneCurve* gs[3]={g,g,g};
  cmsHPROFILE other=cmsCreateRGBProfile(&wp,&prim,gs);
  cmsHTRANSFORM t=cmsCreateTransform(srgb,TYPE_RGB_16,other,TYPE_RGB_16,INTENT_RELATIVE_COLORIMETRIC,cmsFLAGS_FORCE_CLUT|cmsFLAGS_GRIDPOINTS(5)|cmsFLAGS_NOWHITEONWHITEFIXUP);
  cmsHPROFILE link=cmsTransform2DeviceLink(t,4.3,0);
  save(link,"lcms-devicelink-tabulated-curves.icc");
  /* 3: a device link profile written by lcms around a lutAToB tag of identity curves and a 5-point grid */
  cmsHPROFILE ph=cmsCreateProfilePlaceholder(NULL);
  cmsSetProfileVersion(ph,4.3); cmsSetDeviceClass(ph,cmsSigLinkClass);
  cmsSetColorSpace(ph,cmsSigRgbData); cmsSetPCS(ph,cmsSigRgbData);
  cmsMLU* d=cmsMLUalloc(NULL,1); cmsMLUsetASCII(d,"en","US","Five-point test link"); cmsWriteTag(ph,cmsSigProfileDescriptionTag,d);
  cmsWriteTag(ph,cmsSigCopyrightTag,d);
  int gp=5; int clutBytes=20+gp*gp*gp*3*2; int off=32; int curves=36; /* B curves after header, then A curves, then grid */
  int size=32+curves+curves+clutBytes; size=(size+3)&~3;
  unsigned char* tag=calloc(size,1);
  memcpy(tag,"mAB ",4); tag[8]=3; tag[9]=3;
  int bOff=32, aOff=32+curves, gOff=32+2*curves;
  be32(tag+12,bOff); be32(tag+16,0); be32(tag+20,0); be32(tag+24,gOff); be32(tag+28,aOff);
  for(int k=0;k<3;k++){memcpy(tag+bOff+12*k,"curv",4); memcpy(tag+aOff+12*k,"curv",4);}
  unsigned char* c=tag+gOff; c[0]=c[1]=c[2]=gp; c[16]=2;
  unsigned char* v=c+20;
  /* output = (1 - first input, second input squared, third input / 2): first input slowest */
  for(int i=0;i<gp;i++)for(int j=0;j<gp;j++)for(int k=0;k<gp;k++){
    double x=i/(double)(gp-1), y=j/(double)(gp-1), z=k/(double)(gp-1);
    double o[3]={1-x,y*y,z/2};
    for(int ch=0;ch<3;ch++){unsigned w=(unsigned)(o[ch]*65535+0.5); *v++=w>>8; *v++=w&255;}}
  cmsWriteRawTag(ph,cmsSigAToB0Tag,tag,size);
  save(ph,"lcms-devicelink-plain-grid.icc");
  return 0;}
